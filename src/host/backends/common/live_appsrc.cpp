#include "live_appsrc.h"

#include "base/errors.h"

#include <gst/app/gstappsrc.h>

namespace lumivo::host {

GstElement* makeLiveAppSrc()
{
    GstElement* source = gst_element_factory_make("appsrc", nullptr);
    if (!source)
        throw StateError(QStringLiteral("GStreamer element appsrc is not installed"));
    source = GST_ELEMENT(gst_object_ref_sink(source));
    g_object_set(source, "is-live", TRUE, "do-timestamp", TRUE, "format", GST_FORMAT_TIME, "max-bytes", guint64(0),
                 "max-buffers", guint64(2), "block", FALSE, nullptr);
    gst_util_set_object_arg(G_OBJECT(source), "leaky-type", "downstream");
    return source;
}

void setBgrxCaps(GstElement* source, int width, int height)
{
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", G_TYPE_INT, width,
                                        "height", G_TYPE_INT, height, "framerate", GST_TYPE_FRACTION, 0, 1,
                                        "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
    gst_app_src_set_caps(GST_APP_SRC(source), caps);
    gst_caps_unref(caps);
}

} // namespace lumivo::host
