#include "video_branch.h"

#include "base/errors.h"
#include "playout_delay.h"

#include <gst/video/video.h>
#include <gst/webrtc/webrtc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

namespace lumivo::webrtc::gst {

namespace {

// Leaky queue size before the encoder: a frame being encoded and one waiting; older frames are
// dropped, so a slow encoder lowers the frame rate instead of the picture falling behind.
constexpr guint kQueuedFrames = 2;

// A key frame at least this often, so a picture damaged by a lost packet heals even on a still
// screen (the source repeats its picture at about this period when nothing changes).
constexpr gint64 kKeyFrameEveryUs = 3'000'000;

// The source repeats a still picture at the same period, so its repeat may come a little before a
// key frame is due: one this close still becomes the key frame. Otherwise every other repeat of a
// still screen would be a delta frame, which heals nothing.
constexpr gint64 kKeyFrameEarlyUs = 250'000;

// A key frame this recent already answers the peer's request for one.
constexpr gint64 kKeyFrameAnswersUs = 1'000'000;

// The frame rate the H.264 encoder is told (see onH264EncoderCaps).
constexpr int kNominalFrameRate = 30;

// Colour conversion threads: a 1080p frame converts in a few milliseconds on each.
constexpr guint kConvertThreads = 4;

// H.264 as every browser decodes it: constrained baseline in byte-stream form.
constexpr const char* kH264Caps = "video/x-h264,profile=constrained-baseline,stream-format=byte-stream";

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
    VideoCodec codec = VideoCodec::Vp8;
    // Borrowed: the branch holds references for as long as the probes can run.
    LiveScreen* screen = nullptr;
    GstElement* crop = nullptr;
    GstElement* scaleFilter = nullptr;
    GstElement* valve = nullptr;
    GstElement* encoder = nullptr;

    std::atomic<int> sourceWidth{0}, sourceHeight{0}, frameWidth{0}, frameHeight{0};
    std::atomic<quint64> framesEncoded{0}, keyFrames{0}, keyFramesResent{0}, dropped{0};
    std::atomic<gint64> lastKeyFrameAt{0};      // monotonic microseconds of the last key frame asked or made
    std::atomic<bool> peerWantsKeyFrame{false}; // VP8: the next frame must be a key frame

    // A still screen's key frame is sent again rather than encoded again (VP8; see
    // onFrameToEncode). Only the encoder's streaming thread touches these.
    GstPad* encoderSource = nullptr; // borrowed, like the elements
    GstBuffer* picture = nullptr;    // the picture the encoder is given now
    GstBuffer* keyPicture = nullptr; // the picture the last frame out of the encoder was made of,
    GstBuffer* keyFrame = nullptr;   // when that frame is a key frame
    bool resending = false;

    ~Shared() { forgetKeyFrame(); }

    void forgetKeyFrame()
    {
        gst_buffer_replace(&picture, nullptr);
        gst_buffer_replace(&keyPicture, nullptr);
        gst_buffer_replace(&keyFrame, nullptr);
    }

    // With the mutex held. Sets every property from `settings`; the geometry waits for the
    // desktop's size, which the source's caps bring.
    void applyLocked()
    {
        if (released)
            return;
        if (settings.frameRate != appliedFrameRate) {
            screen->setMaxFrameRate(settings.frameRate);
            appliedFrameRate = settings.frameRate;
        }
        if (settings.bitrate != appliedBitrate) {
            if (codec == VideoCodec::H264)
                g_object_set(encoder, "bitrate", guint(std::max(1, settings.bitrate / 1000)), nullptr);
            else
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

// The caps a caps event carries (borrowed), or null for any other event.
GstCaps* eventCaps(GstPadProbeInfo* info)
{
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
        return nullptr;
    GstCaps* caps = nullptr;
    gst_event_parse_caps(event, &caps);
    return caps && !gst_caps_is_empty(caps) ? caps : nullptr;
}

bool capsSize(GstPadProbeInfo* info, int* width, int* height)
{
    GstCaps* caps = eventCaps(info);
    const GstStructure* s = caps ? gst_caps_get_structure(caps, 0) : nullptr;
    return s && gst_structure_get_int(s, "width", width) && gst_structure_get_int(s, "height", height);
}

GstPadProbeReturn onDesktopCaps(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto& shared = **static_cast<SharedPtr*>(data);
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
        // A key frame of the old size is no answer for pictures of the new one.
        shared.forgetKeyFrame();
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn onEncodedFrame(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto& shared = **static_cast<SharedPtr*>(data);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    ++shared.framesEncoded;
    const bool key = buffer && !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
    if (key) {
        ++shared.keyFrames;
        shared.lastKeyFrameAt = g_get_monotonic_time();
    }
    if (shared.codec == VideoCodec::Vp8 && !shared.resending) {
        // The encoder's references and the peer's are now this frame: when it is a key frame of
        // a picture that comes again, sending it again changes neither.
        gst_buffer_replace(&shared.keyPicture, key ? shared.picture : nullptr);
        gst_buffer_replace(&shared.keyFrame, key ? buffer : nullptr);
    }
    return GST_PAD_PROBE_OK;
}

bool samePicture(GstBuffer* a, GstBuffer* b)
{
    if (!a || !b || gst_buffer_get_size(a) != gst_buffer_get_size(b))
        return false;
    GstMapInfo mapA, mapB;
    if (!gst_buffer_map(a, &mapA, GST_MAP_READ))
        return false;
    bool same = false;
    if (gst_buffer_map(b, &mapB, GST_MAP_READ)) {
        same = mapA.size == mapB.size && std::memcmp(mapA.data, mapB.data, mapA.size) == 0;
        gst_buffer_unmap(b, &mapB);
    }
    gst_buffer_unmap(a, &mapA);
    return same;
}

// Sends the last key frame again in place of `picture`, with its times.
void resendKeyFrame(VideoBranch::Shared& shared, GstBuffer* picture)
{
    GstBuffer* again = gst_buffer_copy(shared.keyFrame); // shares the encoded bytes
    GST_BUFFER_PTS(again) = GST_BUFFER_PTS(picture);
    GST_BUFFER_DTS(again) = GST_BUFFER_DTS(picture);
    GST_BUFFER_DURATION(again) = GST_BUFFER_DURATION(picture);
    shared.resending = true;
    gst_pad_push(shared.encoderSource, again);
    shared.resending = false;
    ++shared.keyFramesResent;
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

// A frame on its way into the encoder: when the last key frame is too old, or the peer asked for
// one, this one becomes one. On a still screen that frame is the picture the last key frame was
// made of, and nothing was encoded since: that key frame goes out again instead (VP8). It heals a
// picture a lost packet broke just as well, and costs a comparison of the pictures instead of a
// whole encode (at 1080p about 0.3 ms against 30 ms of a core).
GstPadProbeReturn onFrameToEncode(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    auto& shared = **static_cast<SharedPtr*>(data);
    GstBuffer* picture = GST_PAD_PROBE_INFO_BUFFER(info);
    const gint64 now = g_get_monotonic_time();
    const bool peerWants = shared.peerWantsKeyFrame.exchange(false);
    if (peerWants || now - shared.lastKeyFrameAt >= kKeyFrameEveryUs - kKeyFrameEarlyUs) {
        shared.lastKeyFrameAt = now;
        if (shared.keyFrame && samePicture(picture, shared.keyPicture)) {
            resendKeyFrame(shared, picture);
            return GST_PAD_PROBE_DROP;
        }
        gst_pad_send_event(pad, gst_video_event_new_downstream_force_key_unit(GST_CLOCK_TIME_NONE, GST_CLOCK_TIME_NONE,
                                                                              GST_CLOCK_TIME_NONE, TRUE, 0));
    }
    if (shared.codec == VideoCodec::Vp8)
        gst_buffer_replace(&shared.picture, picture);
    return GST_PAD_PROBE_OK;
}

// The peer asked for a key frame (a lost packet): the next frame becomes one, and on a still
// screen the source must send that frame now rather than at its next repeat. The browser also
// asks right after each key frame of a still screen; a key frame that recent answers it. With
// VP8 the request stops here and the next frame is made a key frame above, where a still
// screen's one can be sent again instead.
GstPadProbeReturn onPeerWantsKeyFrame(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto& shared = **static_cast<SharedPtr*>(data);
    if (!gst_video_event_is_force_key_unit(GST_PAD_PROBE_INFO_EVENT(info)))
        return GST_PAD_PROBE_OK;
    if (g_get_monotonic_time() - shared.lastKeyFrameAt >= kKeyFrameAnswersUs) {
        std::lock_guard lock(shared.mutex);
        if (!shared.released)
            shared.screen->requestFrame();
    }
    if (shared.codec != VideoCodec::Vp8)
        return GST_PAD_PROBE_OK;
    shared.peerWantsKeyFrame = true;
    return GST_PAD_PROBE_DROP;
}

// The screen source's frames come only on change, so its caps say "variable frame rate" (0/1).
// x264enc answers that with variable-rate input, for which it holds every frame back until the
// next one arrives: on a screen that changes now and then, a whole gap between changes. The
// encoder is told a nominal rate instead; the frames keep their own timestamps.
GstPadProbeReturn onH264EncoderCaps(GstPad*, GstPadProbeInfo* info, gpointer)
{
    GstCaps* caps = eventCaps(info);
    int numerator = 0, denominator = 1;
    if (!caps || (gst_structure_get_fraction(gst_caps_get_structure(caps, 0), "framerate", &numerator, &denominator) &&
                  numerator > 0))
        return GST_PAD_PROBE_OK;
    GstCaps* nominal = gst_caps_copy(caps);
    gst_caps_set_simple(nominal, "framerate", GST_TYPE_FRACTION, kNominalFrameRate, 1, nullptr);
    gst_event_unref(GST_PAD_PROBE_INFO_EVENT(info));
    GST_PAD_PROBE_INFO_DATA(info) = gst_event_new_caps(nominal);
    gst_caps_unref(nominal);
    return GST_PAD_PROBE_OK;
}

// Real-time screen encoding, every frame out at once (no look-ahead, no B-frames).
void configureEncoder(GstElement* encoder, VideoCodec codec)
{
    if (codec == VideoCodec::H264) {
        const guint threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
        gst_util_set_object_arg(G_OBJECT(encoder), "speed-preset", "ultrafast");
        gst_util_set_object_arg(G_OBJECT(encoder), "tune", "zerolatency");
        gst_util_set_object_arg(G_OBJECT(encoder), "pass", "cbr");
        // Key frames come by time (the probe above), not by frame count: a still screen sends few.
        g_object_set(encoder, "threads", threads, "key-int-max", guint(G_MAXINT), "b-adapt", FALSE, "bframes", 0u,
                     nullptr);
        return;
    }
    // One thread: libvpx's VP8 threads wait for each other by spinning, which on a busy machine
    // cost twice the CPU of one thread and fewer frames (measured with the WebRTC benchmark).
    gst_util_set_object_arg(G_OBJECT(encoder), "end-usage", "cbr");
    gst_util_set_object_arg(G_OBJECT(encoder), "keyframe-mode", "disabled");
    g_object_set(encoder, "deadline", gint64(1), "cpu-used", 8, "threads", 1, "lag-in-frames", 0, nullptr);
    // The source's frames come at irregular times: a fine time base keeps their timestamps apart.
    gst_util_set_object_arg(G_OBJECT(encoder), "timebase", "1/90000");
}

} // namespace

VideoBranch::VideoBranch(GstElement* pipeline, GstElement* webrtcbin, LiveScreenFactory& screen, VideoFormat format,
                         const VideoSettings& settings)
    : m_shared(std::make_shared<Shared>()), m_screen(screen.open()), m_pipeline(pipeline)
{
    const bool h264 = format.codec == VideoCodec::H264;
    // A peer told to show frames on arrival needs no repeats to keep a change from waiting.
    m_screen->setPeerHoldsSparseFrames(format.playoutDelayExtension == 0);
    GstElement* source = m_screen->element();
    m_elements.emplace_back(GST_ELEMENT(gst_object_ref(source)));
    auto add = [this](const char* factory) {
        GstElement* element = makeElement(factory, nullptr);
        m_elements.emplace_back(GST_ELEMENT(gst_object_ref_sink(element)));
        return element;
    };
    GstElement* queue = add("queue");
    GstElement* crop = add("videocrop");
    GstElement* scale = add("videoscale");
    GstElement* scaleFilter = add("capsfilter");
    GstElement* convert = add("videoconvert");
    GstElement* formatFilter = add("capsfilter");
    GstElement* valve = add("valve");
    GstElement* encoder = add(h264 ? "x264enc" : "vp8enc");
    GstElement* encodedFilter = h264 ? add("capsfilter") : nullptr;
    GstElement* payloader = add(h264 ? "rtph264pay" : "rtpvp8pay");

    g_object_set(queue, "leaky", 2 /* downstream: drop the oldest */, "max-size-buffers", kQueuedFrames,
                 "max-size-bytes", 0u, "max-size-time", guint64(0), nullptr);
    CapsRef anySize = capsFromText(QStringLiteral("video/x-raw"));
    g_object_set(scaleFilter, "caps", anySize.get(), nullptr);
    g_object_set(convert, "n-threads", kConvertThreads, nullptr);
    CapsRef i420 = capsFromText(QStringLiteral("video/x-raw,format=I420"));
    g_object_set(formatFilter, "caps", i420.get(), nullptr);
    configureEncoder(encoder, format.codec);
    if (h264) {
        CapsRef profile = capsFromText(QString::fromLatin1(kH264Caps));
        g_object_set(encodedFilter, "caps", profile.get(), nullptr);
        // Parameter sets with every key frame, so a peer that lost them recovers at the next one.
        g_object_set(payloader, "config-interval", -1, nullptr);
        gst_util_set_object_arg(G_OBJECT(payloader), "aggregate-mode", "zero-latency");
    } else {
        gst_util_set_object_arg(G_OBJECT(payloader), "picture-id-mode", "15-bit");
    }
    g_object_set(payloader, "pt", guint(format.payloadType), nullptr);
    if (format.playoutDelayExtension > 0) {
        GstRTPHeaderExtension* playoutDelay = makePlayoutDelayExtension(format.playoutDelayExtension);
        g_signal_emit_by_name(payloader, "add-extension", playoutDelay);
        gst_object_unref(playoutDelay);
    }

    m_shared->codec = format.codec;
    m_shared->screen = m_screen.get();
    m_shared->crop = crop;
    m_shared->scaleFilter = scaleFilter;
    m_shared->valve = valve;
    m_shared->encoder = encoder;
    {
        PadRef encoderSource(gst_element_get_static_pad(encoder, "src"));
        m_shared->encoderSource = encoderSource.get(); // the encoder keeps its pad
    }
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->settings = settings;
        m_shared->applyLocked();
    }

    for (const ElementRef& element : m_elements)
        gst_bin_add(GST_BIN(pipeline), element.get());
    // Crop, scale and conversion share the source's thread: a size change makes the source
    // renegotiate and retry in place. Behind a queue the frame in flight would end the stream as
    // "not negotiated".
    bool linked =
        gst_element_link_many(source, crop, scale, scaleFilter, convert, formatFilter, queue, valve, encoder, nullptr);
    linked = linked && (h264 ? gst_element_link_many(encoder, encodedFilter, payloader, nullptr)
                             : gst_element_link(encoder, payloader));
    // With the RTP caps on the request, webrtcbin knows the transceiver's kind and codec at once
    // and pairs it with the offer's video section; without them it waits for the first buffer,
    // and an offer applied before that gets a second, inactive transceiver.
    // The header extensions on them go into the answer with the offer's ids.
    QString rtpCapsText = QStringLiteral("application/x-rtp,media=video,encoding-name=%1,clock-rate=90000,payload=%2")
                              .arg(encodingName(format.codec))
                              .arg(format.payloadType);
    if (format.playoutDelayExtension > 0)
        rtpCapsText += QStringLiteral(",extmap-%1=(string)%2")
                           .arg(format.playoutDelayExtension)
                           .arg(QLatin1String(kPlayoutDelayUri));
    CapsRef rtpCaps = capsFromText(rtpCapsText);
    GstPadTemplate* sinkTemplate = gst_element_get_pad_template(webrtcbin, "sink_%u");
    m_webrtcPad.reset(linked && sinkTemplate ? gst_element_request_pad(webrtcbin, sinkTemplate, nullptr, rtpCaps.get())
                                             : nullptr);
    // The answer is the offer's formats met with the transceiver's: named exactly, the answer
    // holds the one format sent and the header extensions with the offer's ids.
    if (m_webrtcPad) {
        GstWebRTCRTPTransceiver* transceiver = nullptr;
        g_object_get(m_webrtcPad.get(), "transceiver", &transceiver, nullptr);
        if (transceiver) {
            g_object_set(transceiver, "codec-preferences", rtpCaps.get(), nullptr);
            gst_object_unref(transceiver);
        }
    }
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
    if (h264)
        addProbe(encoder, "sink", GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, onH264EncoderCaps, m_shared);
    addProbe(encoder, "sink", GST_PAD_PROBE_TYPE_BUFFER, onFrameToEncode, m_shared);
    addProbe(encoder, "src", GST_PAD_PROBE_TYPE_BUFFER, onEncodedFrame, m_shared);
    addProbe(encoder, "src", GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, onPeerWantsKeyFrame, m_shared);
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
    // A still screen sends nothing by itself: the new crop, size or resumed stream needs a frame.
    m_screen->requestFrame();
}

void VideoBranch::restartSource()
{
    m_screen->restart();
    requestKeyFrame(m_shared->encoder);
}

VideoFacts VideoBranch::facts() const
{
    VideoFacts f;
    f.captureStarts = m_screen->captureStarts();
    f.sourceWidth = m_shared->sourceWidth;
    f.sourceHeight = m_shared->sourceHeight;
    f.frameWidth = m_shared->frameWidth;
    f.frameHeight = m_shared->frameHeight;
    f.framesEncoded = m_shared->framesEncoded;
    f.keyFramesEncoded = m_shared->keyFrames;
    f.keyFramesResent = m_shared->keyFramesResent;
    f.capturedDropped = m_shared->dropped;
    return f;
}

} // namespace lumivo::webrtc::gst
