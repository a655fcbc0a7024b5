#pragma once
// The local half of a shared-memory XImage: the image structure and the mapped segment.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

namespace lumivo::host::x11 {

// Frees the image structure (not its pixels: they are the segment's) and unmaps the segment. The
// server's side is detached separately, while the connection is still open.
void releaseShmImage(XImage* image, XShmSegmentInfo& segment);

} // namespace lumivo::host::x11
