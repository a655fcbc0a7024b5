/*
 * Times one screen frame through a GStreamer pipeline by watching every buffer that any pad
 * pushes. A tracer, created once by instance(), sends each pushed buffer to stamp() under one lock
 * that is shared with expect() and take(). expect() arms the search for a pixel colour. The first
 * matching appsrc buffer becomes the followed frame, and it is matched by its PTS up to the
 * payloader. After that it is matched by the RTP timestamp of its packets. Across the encoder it
 * is matched by its position in the frame order instead. Each stage records the wall-clock
 * milliseconds of the first push that matches it.
 */
#include "frame_stage_stamps.h"

#include <gst/gst.h>
#include <gst/rtp/rtp.h>
#include <gst/video/video.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace lumivo::bench {

namespace {

// There is one process-wide instance, and every field is read and written only while `mutex` is
// held.
struct Followed {
    std::mutex mutex;
    bool armed = false;
    int x = 0, y = 0;
    std::uint32_t rgb = 0;
    GstClockTime pts = GST_CLOCK_TIME_NONE;        // the frame's timestamp once captured
    GstClockTime encodedPts = GST_CLOCK_TIME_NONE; // and out of the encoder
    // Frames into and out of the encoder of the branch behind `valve`, and the followed one's
    // place among them.
    GstObject* valve = nullptr;
    // All ones means no frame has been picked yet, so `framesOut` will not reach it during a real
    // run.
    std::uint64_t framesIn = 0, framesOut = 0, encoderIndex = ~std::uint64_t(0);
    bool haveRtpTime = false;
    std::uint32_t rtpTime = 0;
    FrameStages stages;
};

Followed& followed()
{
    static Followed f;
    return f;
}

double nowMs()
{
    // g_get_real_time gives microseconds since the epoch, so dividing by 1000 gives milliseconds,
    // e.g. 1 500 000 becomes 1500.0.
    return static_cast<double>(g_get_real_time()) / 1000.0;
}

const char* factoryOf(GstObject* object)
{
    // A pad's parent may not be an element. The empty string keeps every strcmp call valid and
    // matches no factory.
    if (!object || !GST_IS_ELEMENT(object))
        return "";
    GstElementFactory* factory = gst_element_get_factory(GST_ELEMENT(object));
    return factory ? GST_OBJECT_NAME(factory) : "";
}

bool near(int a, int b)
{
    // Example: near(200, 240) is true, but near(200, 241) is false.
    return std::abs(a - b) <= 40;
}

// Whether the BGRx frame in `buffer` shows the expected colour at the expected pixel.
bool showsColour(GstPad* pad, GstBuffer* buffer, const Followed& f)
{
    GstCaps* caps = gst_pad_get_current_caps(pad);
    GstVideoInfo info;
    const bool known = caps && gst_video_info_from_caps(&info, caps);
    if (caps)
        gst_caps_unref(caps);
    if (!known || f.x >= GST_VIDEO_INFO_WIDTH(&info) || f.y >= GST_VIDEO_INFO_HEIGHT(&info))
        return false;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return false;
    // Example: with a stride of 7680 (1920 BGRx pixels), pixel (10, 2) starts at 2*7680 + 40 =
    // 15400.
    const std::size_t at = static_cast<std::size_t>(f.y) * GST_VIDEO_INFO_PLANE_STRIDE(&info, 0) + f.x * 4u;
    bool match = false;
    // Only three bytes are read (blue, green, red), so the bound is at + 3.
    if (at + 3 <= map.size) {
        const guint8* p = map.data + at; // blue, green, red, unused
        match = near(p[2], int(f.rgb >> 16 & 255)) && near(p[1], int(f.rgb >> 8 & 255)) && near(p[0], int(f.rgb & 255));
    }
    gst_buffer_unmap(buffer, &map);
    return match;
}

// One buffer leaving `pad`, with the followed frame's lock held.
void stamp(GstPad* pad, GstBuffer* buffer, Followed& f)
{
    GstObject* parent = GST_OBJECT_PARENT(pad);
    const char* element = factoryOf(parent);
    // Frames into and out of the encoder, counted for as long as the branch lives: the encoders
    // keep the order of frames (no look-ahead) but not every timestamp.
    if (std::strcmp(element, "valve") == 0) {
        // A different valve object means a new branch, so both counters start again from zero.
        if (parent != f.valve) {
            f.valve = parent;
            f.framesIn = f.framesOut = 0;
        }
        // Records the followed frame's position among the frames that enter the encoder.
        if (f.stages.captured != 0 && f.stages.encoded == 0 && GST_BUFFER_PTS(buffer) == f.pts)
            f.encoderIndex = f.framesIn;
        ++f.framesIn;
        return;
    }
    if (std::strcmp(element, "x264enc") == 0 || std::strcmp(element, "vp8enc") == 0) {
        // The encoder output with the same position is taken to be the followed frame. Its output
        // PTS then links it to the payloader.
        if (f.stages.converted != 0 && f.stages.encoded == 0 && f.framesOut == f.encoderIndex) {
            f.stages.encoded = nowMs();
            f.encodedPts = GST_BUFFER_PTS(buffer);
        }
        ++f.framesOut;
        return;
    }
    // Valve and encoder counting above runs even while unarmed, so the positions stay in step with
    // every frame.
    if (!f.armed)
        return;
    if (f.stages.captured == 0) {
        if (std::strcmp(element, "appsrc") == 0 && showsColour(pad, buffer, f)) {
            f.stages.captured = nowMs();
            f.pts = GST_BUFFER_PTS(buffer);
        }
        return;
    }
    if (std::strcmp(element, "queue") == 0) {
        // The queue before the encoder feeds the valve; webrtcbin's own queues carry packets.
        GstPad* peer = GST_PAD_PEER(pad);
        // Only the queue whose peer is the valve counts, so other queues carrying the same PTS are
        // ignored.
        if (f.stages.converted == 0 && GST_BUFFER_PTS(buffer) == f.pts && peer &&
            std::strcmp(factoryOf(GST_OBJECT_PARENT(peer)), "valve") == 0)
            f.stages.converted = nowMs();
    } else if (std::strcmp(element, "rtph264pay") == 0 || std::strcmp(element, "rtpvp8pay") == 0) {
        GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
        if (f.stages.encoded != 0 && GST_BUFFER_PTS(buffer) == f.encodedPts &&
            gst_rtp_buffer_map(buffer, GST_MAP_READ, &rtp)) {
            f.rtpTime = gst_rtp_buffer_get_timestamp(&rtp);
            f.haveRtpTime = true;
            // The RTP time comes from the first matching packet. `payloaded` is stamped only on
            // the packet with the marker bit.
            if (gst_rtp_buffer_get_marker(&rtp))
                f.stages.payloaded = nowMs();
            gst_rtp_buffer_unmap(&rtp);
        }
    } else if (f.haveRtpTime && f.stages.sent == 0) {
        GstPad* peer = GST_PAD_PEER(pad);
        if (!peer || std::strcmp(factoryOf(GST_OBJECT_PARENT(peer)), "nicesink") != 0)
            return;
        // SRTP leaves the RTP header readable; RTCP (types 200-207 in the second byte) is skipped.
        guint8 header[8];
        // The top two bits of the first byte must give RTP version 2.
        if (gst_buffer_extract(buffer, 0, header, sizeof header) != sizeof header || (header[0] >> 6) != 2 ||
            (header[1] >= 200 && header[1] <= 207))
            return;
        const std::uint32_t rtpTime =
            std::uint32_t(header[4]) << 24 | std::uint32_t(header[5]) << 16 | std::uint32_t(header[6]) << 8 | header[7];
        // The marker bit in the second byte flags the frame's last packet.
        if (rtpTime == f.rtpTime && (header[1] & 0x80))
            f.stages.sent = nowMs();
    }
}

void onPush(GObject*, GstClockTime, GstPad* pad, GstBuffer* buffer)
{
    Followed& f = followed();
    // The hooks run on streaming threads, so the lock keeps them ordered with expect() and take().
    std::lock_guard lock(f.mutex);
    stamp(pad, buffer, f);
}

void onPushList(GObject*, GstClockTime, GstPad* pad, GstBufferList* list)
{
    Followed& f = followed();
    std::lock_guard lock(f.mutex);
    for (guint i = 0; i < gst_buffer_list_length(list); ++i)
        stamp(pad, gst_buffer_list_get(list, i), f);
}

struct StageTracer {
    GstTracer parent;
};
struct StageTracerClass {
    GstTracerClass parentClass;
};

GType stageTracerType()
{
    // The static local registers the type once. Instance init adds both hooks for each tracer that
    // is created.
    static const GType type = g_type_register_static_simple(
        GST_TYPE_TRACER, "LumivoBenchStageTracer", sizeof(StageTracerClass), nullptr, sizeof(StageTracer),
        [](GTypeInstance* instance, gpointer) {
            GstTracer* tracer = reinterpret_cast<GstTracer*>(instance);
            gst_tracing_register_hook(tracer, "pad-push-pre", G_CALLBACK(onPush));
            gst_tracing_register_hook(tracer, "pad-push-list-pre", G_CALLBACK(onPushList));
        },
        GTypeFlags(0));
    return type;
}

} // namespace

FrameStageStamps& FrameStageStamps::instance()
{
    static FrameStageStamps stamps;
    // One tracer is made after gst_init and is never released, so its hooks stay for the life of
    // the process.
    static GObject* tracer = [] {
        gst_init(nullptr, nullptr);
        return G_OBJECT(g_object_new(stageTracerType(), nullptr));
    }();
    (void)tracer;
    return stamps;
}

void FrameStageStamps::expect(int x, int y, std::uint32_t rgb)
{
    Followed& f = followed();
    std::lock_guard lock(f.mutex);
    f.armed = true;
    f.x = x;
    f.y = y;
    f.rgb = rgb;
    // Clearing the old PTS stops a stale frame from matching at the valve.
    f.pts = GST_CLOCK_TIME_NONE;
    f.haveRtpTime = false;
    f.encoderIndex = ~std::uint64_t(0);
    f.stages = {};
}

FrameStages FrameStageStamps::take()
{
    Followed& f = followed();
    std::lock_guard lock(f.mutex);
    // Disarming stops only the stamped stages. Valve and encoder counting go on.
    f.armed = false;
    return f.stages;
}

} // namespace lumivo::bench
