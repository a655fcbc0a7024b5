#pragma once
// The appsrc a live screen pushes its BGRX pictures out of, set up alike on every display system.
#include <gst/gst.h>

namespace lumivo::host {

// A live source stamped as frames leave, at most two frames waiting (the older one dropped, so a
// slow encoder sees the newest picture). The caller owns the reference; throws StateError when
// GStreamer has no appsrc.
GstElement* makeLiveAppSrc();

// Tells the source the size of the BGRX pictures it pushes from now on.
void setBgrxCaps(GstElement* source, int width, int height);

} // namespace lumivo::host
