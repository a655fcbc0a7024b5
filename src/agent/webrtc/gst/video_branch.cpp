#include "video_branch.h"

#include "core/errors.h"

#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace lumivo::webrtc::gst {

namespace {

// Leaky queue size before the encoder: a frame being encoded and one waiting; older frames are
// dropped, so a slow encoder lowers the frame rate instead of the picture falling behind.
constexpr guint kQueuedFrames = 2;

GstElement* makeElement(const char* factory, const char* name)
{
    GstElement* element = gst_element_factory_make(factory, name);
    if (!element)
        throw StateError(QStringLiteral("GStreamer element %1 is not installed").arg(QLatin1String(factory)));
    return element;
}

CapsRef capsFromText(const QString& text)
{
    return CapsRef(gst_caps_from_string(text.toUtf8().constData()));
}

int evenAtLeastTwo(double value)
{
    const int whole = static_cast<int>(std::floor(value));
    return std::max(2, whole - whole % 2);
}

} // namespace

VideoGeometry videoGeometry(int desktopWidth, int desktopHeight, const std::optional<DesktopRect>& rect,
                            double scaleDownBy)
{
    DesktopRect r = rect.value_or(DesktopRect{0, 0, desktopWidth, desktopHeight});
    // A screen reaching past the desktop (a stale display list) is cut to the desktop.
    r.x = std::clamp(r.x, 0, std::max(0, desktopWidth - 1));
    r.y = std::clamp(r.y, 0, std::max(0, desktopHeight - 1));
    r.width = std::clamp(r.width, 1, desktopWidth - r.x);
    r.height = std::clamp(r.height, 1, desktopHeight - r.y);
    const double divisor = scaleDownBy >= 1.0 ? scaleDownBy : 1.0;
    VideoGeometry g;
    g.left = r.x;
    g.top = r.y;
    g.right = desktopWidth - r.x - r.width;
    g.bottom = desktopHeight - r.y - r.height;
    // I420 halves the colour planes: an even size keeps every edge pixel in the picture.
    g.width = evenAtLeastTwo(r.width / divisor);
    g.height = evenAtLeastTwo(r.height / divisor);
    return g;
}

// What the streaming threads and the loop share. The mutex guards the settings and the desktop
// size; the counters are atomics written by probes.
struct VideoBranch::Shared {
    std::mutex mutex;
    VideoSettings settings;
    int desktopWidth = 0;
    int desktopHeight = 0;
    int appliedFrameRate = 0;
    int appliedBitrate = -1;
    int appliedSending = -1;
    std::optional<VideoGeometry> appliedGeometry;
    bool released = false; // the branch is gone: late probes change nothing
    // Borrowed: the branch holds references for as long as the probes can run.
    GstElement* rateFilter = nullptr;
    GstElement* crop = nullptr;
    GstElement* scaleFilter = nullptr;
    GstElement* valve = nullptr;
    GstElement* encoder = nullptr;

    std::atomic<int> sourceWidth{0}, sourceHeight{0}, frameWidth{0}, frameHeight{0};
    std::atomic<quint64> framesEncoded{0}, keyFrames{0}, dropped{0}, captureStarts{0};

    // With the mutex held. Sets every property from `settings`; the geometry waits for the
    // desktop's size, which the source's caps bring.
    void applyLocked()
    {
        if (released)
            return;
        if (settings.frameRate != appliedFrameRate) {
            CapsRef rate = capsFromText(QStringLiteral("video/x-raw,framerate=%1/1").arg(settings.frameRate));
            g_object_set(rateFilter, "caps", rate.get(), nullptr);
            appliedFrameRate = settings.frameRate;
        }
        if (settings.bitrate != appliedBitrate) {
            g_object_set(encoder, "target-bitrate", settings.bitrate, nullptr);
            appliedBitrate = settings.bitrate;
        }
        if (int(settings.sending) != appliedSending) {
            g_object_set(valve, "drop", settings.sending ? FALSE : TRUE, nullptr);
            appliedSending = int(settings.sending);
        }
        if (desktopWidth <= 0 || desktopHeight <= 0)
            return;
        // Only what changed: every property set makes the elements renegotiate.
        const VideoGeometry g = videoGeometry(desktopWidth, desktopHeight, settings.rect, settings.scaleDownBy);
        const std::optional<VideoGeometry> old = std::exchange(appliedGeometry, g);
        if (!old || old->left != g.left || old->right != g.right || old->top != g.top || old->bottom != g.bottom)
            g_object_set(crop, "left", g.left, "right", g.right, "top", g.top, "bottom", g.bottom, nullptr);
        if (old && old->width == g.width && old->height == g.height)
            return;
        CapsRef size = capsFromText(
            QStringLiteral("video/x-raw,width=%1,height=%2,pixel-aspect-ratio=1/1").arg(g.width).arg(g.height));
        g_object_set(scaleFilter, "caps", size.get(), nullptr);
    }
};

namespace {

using SharedPtr = std::shared_ptr<VideoBranch::Shared>;

void addProbe(GstElement* element, const char* padName, GstPadProbeType type, GstPadProbeCallback callback,
              const SharedPtr& shared)
{
    PadRef pad(gst_element_get_static_pad(element, padName));
    gst_pad_add_probe(pad.get(), type, callback, new SharedPtr(shared),
                      [](gpointer data) { delete static_cast<SharedPtr*>(data); });
}

bool capsSize(GstPadProbeInfo* info, int* width, int* height)
{
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
        return false;
    GstCaps* caps = nullptr;
    gst_event_parse_caps(event, &caps);
    const GstStructure* s = caps ? gst_caps_get_structure(caps, 0) : nullptr;
    return s && gst_structure_get_int(s, "width", width) && gst_structure_get_int(s, "height", height);
}

GstPadProbeReturn onDesktopCaps(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto& shared = **static_cast<SharedPtr*>(data);
    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_STREAM_START)
        ++shared.captureStarts;
    int width = 0, height = 0;
    if (capsSize(info, &width, &height)) {
        std::lock_guard lock(shared.mutex);
        shared.desktopWidth = width;
        shared.desktopHeight = height;
        shared.applyLocked();
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn onSourceCaps(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto& shared = **static_cast<SharedPtr*>(data);
    int width = 0, height = 0;
    if (capsSize(info, &width, &height)) {
        shared.sourceWidth = width;
        shared.sourceHeight = height;
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn onEncoderCaps(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto& shared = **static_cast<SharedPtr*>(data);
    int width = 0, height = 0;
    if (capsSize(info, &width, &height)) {
        shared.frameWidth = width;
        shared.frameHeight = height;
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn onEncodedFrame(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto& shared = **static_cast<SharedPtr*>(data);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    ++shared.framesEncoded;
    if (buffer && !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT))
        ++shared.keyFrames;
    return GST_PAD_PROBE_OK;
}

void onOverrun(GstElement*, gpointer data)
{
    ++(*static_cast<SharedPtr*>(data))->dropped;
}

void requestKeyFrame(GstElement* encoder)
{
    PadRef sink(gst_element_get_static_pad(encoder, "sink"));
    gst_pad_send_event(sink.get(), gst_video_event_new_downstream_force_key_unit(
                                       GST_CLOCK_TIME_NONE, GST_CLOCK_TIME_NONE, GST_CLOCK_TIME_NONE, TRUE, 0));
}

} // namespace

VideoBranch::VideoBranch(GstElement* pipeline, GstElement* webrtcbin, const std::string& xDisplay, int payloadType,
                         const VideoSettings& settings)
    : m_shared(std::make_shared<Shared>()), m_pipeline(pipeline)
{
    GstElement* source = makeElement("ximagesrc", nullptr);
    m_elements.emplace_back(GST_ELEMENT(gst_object_ref_sink(source)));
    auto add = [this](const char* factory) {
        GstElement* element = makeElement(factory, nullptr);
        m_elements.emplace_back(GST_ELEMENT(gst_object_ref_sink(element)));
        return element;
    };
    GstElement* rateFilter = add("capsfilter");
    GstElement* queue = add("queue");
    GstElement* crop = add("videocrop");
    GstElement* scale = add("videoscale");
    GstElement* scaleFilter = add("capsfilter");
    GstElement* convert = add("videoconvert");
    GstElement* formatFilter = add("capsfilter");
    GstElement* valve = add("valve");
    GstElement* encoder = add("vp8enc");
    GstElement* payloader = add("rtpvp8pay");

    g_object_set(source, "display-name", xDisplay.c_str(), "use-damage", FALSE, "show-pointer", TRUE, nullptr);
    g_object_set(queue, "leaky", 2 /* downstream: drop the oldest */, "max-size-buffers", kQueuedFrames,
                 "max-size-bytes", 0u, "max-size-time", guint64(0), nullptr);
    CapsRef anySize = capsFromText(QStringLiteral("video/x-raw"));
    g_object_set(scaleFilter, "caps", anySize.get(), nullptr);
    CapsRef i420 = capsFromText(QStringLiteral("video/x-raw,format=I420"));
    g_object_set(formatFilter, "caps", i420.get(), nullptr);
    // Real-time screen encoding: fastest preset, one thread (more threads only cost CPU here),
    // constant bit rate and no look-ahead so every frame leaves at once.
    gst_util_set_object_arg(G_OBJECT(encoder), "end-usage", "cbr");
    g_object_set(encoder, "deadline", gint64(1), "cpu-used", 8, "threads", 1, "lag-in-frames", 0, nullptr);
    gst_util_set_object_arg(G_OBJECT(payloader), "picture-id-mode", "15-bit");
    g_object_set(payloader, "pt", guint(payloadType), nullptr);

    m_shared->rateFilter = rateFilter;
    m_shared->crop = crop;
    m_shared->scaleFilter = scaleFilter;
    m_shared->valve = valve;
    m_shared->encoder = encoder;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->settings = settings;
        m_shared->applyLocked();
    }

    for (const ElementRef& element : m_elements)
        gst_bin_add(GST_BIN(pipeline), element.get());
    // Capture, crop, scale and conversion share the source's thread: a size or rate change makes
    // the source renegotiate and retry in place. Behind a queue the frame in flight would end the
    // stream as "not negotiated".
    const bool linked = gst_element_link_many(source, rateFilter, crop, scale, scaleFilter, convert, formatFilter,
                                              queue, valve, encoder, payloader, nullptr);
    // With the RTP caps on the request, webrtcbin knows the transceiver's kind and codec at once
    // and pairs it with the offer's video section; without them it waits for the first buffer,
    // and an offer applied before that gets a second, inactive transceiver.
    CapsRef rtpCaps = capsFromText(
        QStringLiteral("application/x-rtp,media=video,encoding-name=VP8,clock-rate=90000,payload=%1").arg(payloadType));
    GstPadTemplate* sinkTemplate = gst_element_get_pad_template(webrtcbin, "sink_%u");
    m_webrtcPad.reset(linked && sinkTemplate ? gst_element_request_pad(webrtcbin, sinkTemplate, nullptr, rtpCaps.get())
                                             : nullptr);
    PadRef payloaderPad(gst_element_get_static_pad(payloader, "src"));
    if (!m_webrtcPad || gst_pad_link(payloaderPad.get(), m_webrtcPad.get()) != GST_PAD_LINK_OK) {
        if (m_webrtcPad)
            gst_element_release_request_pad(webrtcbin, m_webrtcPad.get());
        m_webrtcPad.reset();
        for (const ElementRef& element : m_elements)
            gst_bin_remove(GST_BIN(pipeline), element.get());
        throw StateError(QStringLiteral("cannot link the screen encoder"));
    }

    addProbe(source, "src", GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, onDesktopCaps, m_shared);
    addProbe(crop, "src", GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, onSourceCaps, m_shared);
    addProbe(encoder, "sink", GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, onEncoderCaps, m_shared);
    addProbe(encoder, "src", GST_PAD_PROBE_TYPE_BUFFER, onEncodedFrame, m_shared);
    m_overrun = connectSignal(queue, "overrun", onOverrun, m_shared);
}

VideoBranch::~VideoBranch()
{
    // The pipeline is stopped by now; the elements go with it and with the references below.
    m_overrun.disconnect();
    std::lock_guard lock(m_shared->mutex);
    m_shared->released = true;
}

void VideoBranch::apply(const VideoSettings& settings)
{
    bool freshPicture = false;
    {
        std::lock_guard lock(m_shared->mutex);
        const VideoSettings& old = m_shared->settings;
        const auto sameRect = [](const std::optional<DesktopRect>& a, const std::optional<DesktopRect>& b) {
            return a.has_value() == b.has_value() &&
                   (!a || (a->x == b->x && a->y == b->y && a->width == b->width && a->height == b->height));
        };
        freshPicture = (settings.sending && !old.sending) || !sameRect(settings.rect, old.rect);
        m_shared->settings = settings;
        m_shared->applyLocked();
    }
    if (freshPicture)
        requestKeyFrame(m_shared->encoder);
}

void VideoBranch::restartSource()
{
    GstElement* source = m_elements.front().get();
    gst_element_set_state(source, GST_STATE_NULL);
    if (!gst_element_sync_state_with_parent(source))
        throw StateError(QStringLiteral("the screen source does not start again"));
    requestKeyFrame(m_shared->encoder);
}

VideoFacts VideoBranch::facts() const
{
    VideoFacts f;
    f.captureStarts = m_shared->captureStarts;
    f.sourceWidth = m_shared->sourceWidth;
    f.sourceHeight = m_shared->sourceHeight;
    f.frameWidth = m_shared->frameWidth;
    f.frameHeight = m_shared->frameHeight;
    f.framesEncoded = m_shared->framesEncoded;
    f.keyFramesEncoded = m_shared->keyFrames;
    f.capturedDropped = m_shared->dropped;
    return f;
}

} // namespace lumivo::webrtc::gst
