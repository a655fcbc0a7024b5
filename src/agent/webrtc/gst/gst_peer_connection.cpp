#include "gst_peer_connection.h"

#include "base/clock.h"
#include "base/delays.h"
#include "base/logging.h"
#include "loop_dispatch.h"
#include "platform/memory_trim.h"
#include "playout_delay.h"
#include "sdp_text.h"
#include "stats_reports.h"
#include "video_codec.h"

#include <QDebug>
#include <gst/webrtc/webrtc.h>

#include <cmath>

namespace lumivo::webrtc::gst {

namespace {

using WeakConnection = std::weak_ptr<GstPeerConnection>;
using PromiseHandler = std::function<void(GstPromiseResult, const GstStructure*)>;

// A promise whose reply goes to `handler` on the thread that answers it.
PromiseRef makePromise(PromiseHandler handler)
{
    return PromiseRef(gst_promise_new_with_change_func(
        [](GstPromise* promise, gpointer data) {
            const GstPromiseResult result = gst_promise_wait(promise);
            (*static_cast<PromiseHandler*>(data))(
                result, result == GST_PROMISE_RESULT_REPLIED ? gst_promise_get_reply(promise) : nullptr);
        },
        new PromiseHandler(std::move(handler)), [](gpointer data) { delete static_cast<PromiseHandler*>(data); }));
}

// The failure text in a webrtcbin reply, empty when it succeeded.
QString replyError(GstPromiseResult result, const GstStructure* reply)
{
    if (result != GST_PROMISE_RESULT_REPLIED)
        return QStringLiteral("the WebRTC engine dropped the request");
    if (!reply || !gst_structure_has_field(reply, "error"))
        return {};
    GError* error = nullptr;
    gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
    const QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("failed");
    g_clear_error(&error);
    return text;
}

// A guard against a wedged engine, not a pace: it runs at its full length even when the agent
// clock runs delays faster. The first remote description in a process starts the pipeline and
// sets up the engine's transports, which can take seconds on a busy machine.
std::chrono::milliseconds engineReplyLimit()
{
    return delays::rtcEngineReply;
}

// The W3C name of an enum property's value, e.g. "connected".
QString enumNick(GObject* object, GParamSpec* pspec)
{
    gint value = 0;
    g_object_get(object, pspec->name, &value, nullptr);
    const GEnumValue* entry = g_enum_get_value(G_PARAM_SPEC_ENUM(pspec)->enum_class, value);
    return entry ? QString::fromLatin1(entry->value_nick) : QString();
}

// "stun:host:port" -> "stun://host:port"; "turn:host:port?transport=udp" with its user and
// password -> "turn://user:password@host:port?transport=udp".
QString iceServerUri(const QString& url, const QString& user, const QString& password)
{
    const int colon = url.indexOf(u':');
    const QString scheme = url.left(colon).toLower();
    QString rest = url.mid(colon + 1);
    while (rest.startsWith(u'/'))
        rest.remove(0, 1);
    if (scheme == QLatin1String("stun"))
        return QStringLiteral("stun://") + rest;
    auto escape = [](const QString& text) {
        GCharRef escaped(g_uri_escape_string(text.toUtf8().constData(), nullptr, FALSE));
        return QString::fromUtf8(escaped.get());
    };
    return scheme + QStringLiteral("://") + escape(user) + u':' + escape(password) + u'@' + rest;
}

// STUN requests: the first retry after this long, doubling, this many retries.
constexpr guint kStunFirstWaitMs = 100;
constexpr guint kStunRetransmissions = 2;

bool h264EncoderInstalled()
{
    GstElementFactory* factory = gst_element_factory_find("x264enc");
    if (!factory)
        return false;
    gst_object_unref(factory);
    return true;
}

// libnice asks the network's router over UPnP to forward a port for every session; a kiosk's
// screen must not open ports on the site's router, and the search itself slows gathering.
// libnice also retries an unanswered STUN request for seconds, and gathering (so the answer)
// waits for it: a STUN server answers within a round trip, so a short series of retries tells
// one that will never answer.
void tuneIceAgent(GstElement* webrtc)
{
    GObject* ice = nullptr;
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    if (!ice)
        return;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent")) {
        GObject* agent = nullptr;
        g_object_get(ice, "agent", &agent, nullptr);
        if (agent && g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp"))
            g_object_set(agent, "upnp", FALSE, nullptr);
        if (agent && g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "stun-max-retransmissions"))
            g_object_set(agent, "stun-initial-timeout", kStunFirstWaitMs, "stun-max-retransmissions",
                         kStunRetransmissions, nullptr);
        if (agent)
            g_object_unref(agent);
    }
    g_object_unref(ice);
}

} // namespace

GstPeerConnection::GstPeerConnection() = default;

std::shared_ptr<GstPeerConnection> GstPeerConnection::create(const Json& configuration)
{
    std::shared_ptr<GstPeerConnection> pc(new GstPeerConnection());
    pc->m_pipeline.reset(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr))));
    GstElement* webrtc = gst_element_factory_make("webrtcbin", nullptr);
    if (!webrtc)
        throw StateError(QStringLiteral("GStreamer element webrtcbin is not installed"));
    pc->m_webrtc = refElement(webrtc);
    gst_bin_add(GST_BIN(pc->m_pipeline.get()), webrtc);
    gst_util_set_object_arg(G_OBJECT(webrtc), "bundle-policy", "max-bundle");
    tuneIceAgent(webrtc);
    pc->configureIce(configuration);
    pc->connectSignals();
    return pc;
}

GstPeerConnection::~GstPeerConnection()
{
    m_closed = true;
    for (const auto& channel : m_channels)
        channel->close();
    teardown();
}

void GstPeerConnection::configureIce(const Json& configuration)
{
    const Json servers = configuration.is_object() ? configuration.value("iceServers", Json::array()) : Json::array();
    if (!servers.is_array())
        return;
    bool haveStun = false;
    for (const Json& server : servers) {
        if (!server.is_object())
            continue;
        Json urls = server.value("urls", server.value("url", Json()));
        if (urls.is_string())
            urls = Json::array({urls});
        if (!urls.is_array())
            continue;
        const QString user = memberText(server, "username");
        const QString password = memberText(server, "credential");
        for (const Json& entry : urls) {
            const QString url = jsonText(entry).trimmed();
            const QString scheme = url.section(u':', 0, 0).toLower();
            if (scheme == QLatin1String("stun") && !haveStun) {
                // webrtcbin takes one STUN server.
                g_object_set(m_webrtc.get(), "stun-server", iceServerUri(url, {}, {}).toUtf8().constData(), nullptr);
                haveStun = true;
            } else if (scheme == QLatin1String("turn") || scheme == QLatin1String("turns")) {
                gboolean added = FALSE;
                g_signal_emit_by_name(m_webrtc.get(), "add-turn-server",
                                      iceServerUri(url, user, password).toUtf8().constData(), &added);
                if (!added)
                    throw ArgumentError(QStringLiteral("unusable TURN server %1").arg(url));
            }
        }
    }
}

void GstPeerConnection::connectSignals()
{
    const WeakConnection weak = weak_from_this();
    // Each handler copies what it needs on GStreamer's thread and goes on on the loop, where the
    // connection is looked up again: it may be closed or gone by then.
    using Member = void (GstPeerConnection::*)(QString);
    static const auto deliver = [](const WeakConnection& weak, Member member, QString value) {
        postToLoop([weak, member, value = std::move(value)] {
            if (auto self = weak.lock(); self && !self->m_closed)
                ((*self).*member)(value);
        });
    };
    GstElement* webrtc = m_webrtc.get();
    m_signals.push_back(connectSignal(
        webrtc, "notify::ice-gathering-state",
        +[](GstElement* element, GParamSpec* pspec, gpointer data) {
            deliver(*static_cast<WeakConnection*>(data), &GstPeerConnection::gatheringChanged,
                    enumNick(G_OBJECT(element), pspec));
        },
        weak));
    m_signals.push_back(connectSignal(
        webrtc, "notify::connection-state",
        +[](GstElement* element, GParamSpec* pspec, gpointer data) {
            deliver(*static_cast<WeakConnection*>(data), &GstPeerConnection::connectionChanged,
                    enumNick(G_OBJECT(element), pspec));
        },
        weak));
    m_signals.push_back(connectSignal(
        webrtc, "notify::ice-connection-state",
        +[](GstElement* element, GParamSpec* pspec, gpointer data) {
            deliver(*static_cast<WeakConnection*>(data), &GstPeerConnection::iceConnectionChanged,
                    enumNick(G_OBJECT(element), pspec));
        },
        weak));
    m_signals.push_back(connectSignal(
        webrtc, "on-ice-candidate",
        +[](GstElement*, guint, gchar* candidate, gpointer data) {
            deliver(*static_cast<WeakConnection*>(data), &GstPeerConnection::candidateFound,
                    QString::fromUtf8(candidate ? candidate : ""));
        },
        weak));
    m_signals.push_back(connectSignal(
        webrtc, "on-data-channel",
        +[](GstElement*, GstWebRTCDataChannel* channel, gpointer data) {
            const WeakConnection weak = *static_cast<WeakConnection*>(data);
            // Connected here, before any message of the channel can arrive.
            auto wrapper = GstDataChannel::attach(channel, [weak] {
                if (auto self = weak.lock(); self && !self->m_closed)
                    self->peerLost();
            });
            postToLoop([weak, wrapper] {
                auto self = weak.lock();
                if (self && !self->m_closed)
                    self->dataChannelArrived(wrapper);
                else
                    wrapper->abandon();
            });
        },
        weak));

    BusRef bus(gst_element_get_bus(m_pipeline.get()));
    // Every message is handled here and dropped: nothing reads the bus's queue.
    gst_bus_set_sync_handler(
        bus.get(),
        [](GstBus*, GstMessage* message, gpointer data) {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                GError* error = nullptr;
                gst_message_parse_error(message, &error, nullptr);
                const QString text =
                    QStringLiteral("%1: %2").arg(QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))),
                                                 QString::fromUtf8(error ? error->message : "error"));
                g_clear_error(&error);
                deliver(*static_cast<WeakConnection*>(data), &GstPeerConnection::pipelineError, text);
            }
            // A sync handler that drops a message owns it.
            gst_message_unref(message);
            return GST_BUS_DROP;
        },
        new WeakConnection(weak), [](gpointer data) { delete static_cast<WeakConnection*>(data); });
}

void GstPeerConnection::ensureOpen() const
{
    if (m_closed)
        throw StateError(QStringLiteral("the peer connection is closed"));
}

QCoro::Task<RtpSenderPtr> GstPeerConnection::addTrack(MediaTrackPtr track, MediaStreamPtr)
{
    ensureOpen();
    std::shared_ptr<ScreenTrack> screen = asScreenTrack(track);
    if (m_sender)
        throw UnsupportedError(QStringLiteral("one video track per connection"));
    if (m_playing)
        throw UnsupportedError(QStringLiteral("tracks are added before the remote offer"));
    m_sender = std::make_shared<GstRtpSender>(std::move(screen));
    m_sender->setOnChanged([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->applySender();
    });
    // A copy: GCC 12 moves from a member named in co_return.
    RtpSenderPtr sender = m_sender;
    co_return sender;
}

VideoSettings GstPeerConnection::videoSettings() const
{
    VideoSettings settings = m_sender->videoSettings();
    // Until the connection is up, frames have nowhere to go: those encoded meanwhile reached the
    // peer first, a stale picture at the size the encoder had before the answer. Opening the
    // valve asks for a key frame, so the first frame shown is current and at the current size.
    settings.sending = settings.sending && m_reachedPeer && !m_lost;
    return settings;
}

void GstPeerConnection::applySender()
{
    if (!m_branch || m_closed || !m_sender)
        return;
    const bool newCapture = m_sender->takeTrackReplaced();
    m_branch->apply(videoSettings());
    if (newCapture && m_playing)
        m_branch->restartSource();
}

QCoro::Task<> GstPeerConnection::setRemoteDescription(SessionDescription description)
{
    ensureOpen();
    auto self = shared_from_this();
    if (description.type != QLatin1String("offer") && description.type != QLatin1String("answer"))
        throw ArgumentError(QStringLiteral("unknown description type %1").arg(description.type));
    SdpMessageRef sdp = parseSdp(description.sdp);
    if (!m_branch && m_sender && m_sender->screenTrack()) {
        std::optional<VideoFormat> format = chooseVideoFormat(sdp.get(), h264EncoderInstalled());
        if (!format)
            throw StateError(QStringLiteral("the offer has no H.264 or VP8 video to answer with the screen"));
        format->playoutDelayExtension = offeredVideoExtensionId(sdp.get(), kPlayoutDelayUri);
        m_branch = std::make_unique<VideoBranch>(m_pipeline.get(), m_webrtc.get(), *m_sender->screenTrack()->screen(),
                                                 *format, videoSettings());
    }
    if (!m_playing) {
        if (gst_element_set_state(m_pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            throw StateError(QStringLiteral("the WebRTC pipeline does not start"));
        m_playing = true;
    }
    SessionDescription checked{sdpText(sdp.get()), std::move(description.type)};
    co_await setDescription("set-remote-description", std::move(checked));
}

QCoro::Task<> GstPeerConnection::setLocalDescription(SessionDescription description)
{
    ensureOpen();
    auto self = shared_from_this();
    if (description.type != QLatin1String("offer") && description.type != QLatin1String("answer"))
        throw ArgumentError(QStringLiteral("unknown description type %1").arg(description.type));
    co_await setDescription("set-local-description", std::move(description));
}

QCoro::Task<> GstPeerConnection::setDescription(const char* signal, SessionDescription description)
{
    SdpMessageRef sdp = parseSdp(description.sdp);
    const GstWebRTCSDPType type =
        description.type == QLatin1String("offer") ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER;
    GstWebRTCSessionDescription* gstDescription = gst_webrtc_session_description_new(type, sdp.release());

    LoopReply<bool> reply{QString::fromLatin1(signal)};
    PromiseRef promise = makePromise(
        [resolve = reply.resolver(), reject = reply.rejecter()](GstPromiseResult result, const GstStructure* answer) {
            const QString error = replyError(result, answer);
            if (error.isEmpty())
                resolve(true);
            else
                reject(error);
        });
    g_signal_emit_by_name(m_webrtc.get(), signal, gstDescription, promise.get());
    gst_webrtc_session_description_free(gstDescription);
    co_await reply.within(engineReplyLimit());
}

QCoro::Task<SessionDescription> GstPeerConnection::createAnswer()
{
    ensureOpen();
    auto self = shared_from_this();
    LoopReply<QString> reply{QStringLiteral("create-answer")};
    PromiseRef promise = makePromise(
        [resolve = reply.resolver(), reject = reply.rejecter()](GstPromiseResult result, const GstStructure* answer) {
            QString error = replyError(result, answer);
            GstWebRTCSessionDescription* description = nullptr;
            if (error.isEmpty() &&
                (!gst_structure_get(answer, "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr) ||
                 !description))
                error = QStringLiteral("no answer");
            if (!error.isEmpty()) {
                reject(error);
                return;
            }
            const QString text = sdpText(description->sdp);
            gst_webrtc_session_description_free(description);
            resolve(text);
        });
    g_signal_emit_by_name(m_webrtc.get(), "create-answer", nullptr, promise.get());
    QString sdp = co_await reply.within(engineReplyLimit());
    co_return SessionDescription{std::move(sdp), QStringLiteral("answer")};
}

std::optional<SessionDescription> GstPeerConnection::localDescription() const
{
    if (m_closed || !m_webrtc)
        return std::nullopt;
    GstWebRTCSessionDescription* description = nullptr;
    g_object_get(m_webrtc.get(), "local-description", &description, nullptr);
    if (!description)
        return std::nullopt;
    SessionDescription result{sdpText(description->sdp),
                              QString::fromLatin1(gst_webrtc_sdp_type_to_string(description->type))};
    gst_webrtc_session_description_free(description);
    return result;
}

QCoro::Task<std::vector<Json>> GstPeerConnection::stats()
{
    ensureOpen();
    auto self = shared_from_this();
    LoopReply<std::vector<Json>> reply{QStringLiteral("get-stats")};
    PromiseRef promise = makePromise(
        [resolve = reply.resolver(), reject = reply.rejecter()](GstPromiseResult result, const GstStructure* answer) {
            const QString error = replyError(result, answer);
            if (error.isEmpty())
                resolve(statsReports(answer));
            else
                reject(error);
        });
    g_signal_emit_by_name(m_webrtc.get(), "get-stats", nullptr, promise.get());
    std::vector<Json> reports = co_await reply.within(engineReplyLimit());
    std::optional<SenderFacts> facts;
    if (m_branch && m_sender) {
        SenderFacts f;
        f.video = m_branch->facts();
        f.frameRate = m_sender->videoSettings().frameRate;
        f.qualityLimitationReason =
            f.video.capturedDropped > m_droppedAtLastStats ? QStringLiteral("cpu") : QStringLiteral("none");
        m_droppedAtLastStats = f.video.capturedDropped;
        facts = f;
    }
    completeReports(reports, facts, m_connection == QLatin1String("connected"));
    co_return reports;
}

QCoro::Task<> GstPeerConnection::close()
{
    if (m_closed)
        co_return;
    auto self = shared_from_this();
    m_closed = true;
    try {
        m_signals.clear();
        bool channelOpen = false;
        for (const auto& channel : m_channels) {
            channelOpen = true;
            channel->close();
        }
        if (channelOpen)
            co_await sleepFor(delays::rtcChannelCloseGrace);
    } catch (const std::exception& error) {
        qCWarning(lcWebrtc) << "WebRTC close:" << error.what();
    }
    teardown();
}

void GstPeerConnection::teardown()
{
    m_peerWatch.reset();
    m_signals.clear();
    if (m_pipeline) {
        gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
        // Messages left on the bus hold their sources, the pipeline among them: flushing drops
        // them, or the pipeline would keep itself alive.
        BusRef bus(gst_element_get_bus(m_pipeline.get()));
        gst_bus_set_flushing(bus.get(), TRUE);
        gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
    }
    for (const auto& channel : m_channels)
        channel->abandon();
    m_channels.clear();
    if (m_sender)
        m_sender->setOnChanged({});
    const bool hadPipeline = static_cast<bool>(m_pipeline);
    m_branch.reset();
    m_webrtc.reset();
    m_pipeline.reset();
    // glibc keeps the freed encoder and capture buffers; give them back after a session.
    if (hadPipeline)
        returnFreedHeapToSystem();
}

void GstPeerConnection::gatheringChanged(QString state)
{
    m_gathering = state;
    if (state == QLatin1String("complete") && onIceCandidate)
        onIceCandidate(QString());
}

void GstPeerConnection::candidateFound(QString candidate)
{
    if (!candidate.isEmpty() && onIceCandidate)
        onIceCandidate(candidate);
}

void GstPeerConnection::connectionChanged(QString state)
{
    if (m_lost)
        return;
    m_connection = state;
    if (state == QLatin1String("connected") && !m_reachedPeer) {
        m_reachedPeer = true;
        applySender();
    }
    if (state == QLatin1String("connected") && !m_peerWatch) {
        m_peerWatch = std::make_unique<QTimer>();
        m_peerWatch->setInterval(AgentClock::instance().scaled(delays::rtcPeerCheckPeriod));
        QObject::connect(m_peerWatch.get(), &QTimer::timeout, [this] { checkPeer(); });
        m_peerWatch->start();
    }
    if (onConnectionState)
        onConnectionState(state);
}

void GstPeerConnection::iceConnectionChanged(QString state)
{
    if (m_lost)
        return;
    m_iceConnection = state;
    if (onIceConnectionState)
        onIceConnectionState(state);
}

void GstPeerConnection::dataChannelArrived(std::shared_ptr<GstDataChannel> channel)
{
    m_channels.push_back(channel);
    if (onDataChannel)
        onDataChannel(channel);
    channel->announced();
}

void GstPeerConnection::pipelineError(QString message)
{
    qCWarning(lcWebrtc).noquote() << "WebRTC pipeline:" << message;
    peerLost();
}

void GstPeerConnection::peerLost()
{
    if (m_lost || m_closed)
        return;
    m_lost = true;
    if (m_peerWatch)
        m_peerWatch->stop();
    applySender();
    auto self = shared_from_this();
    // As a browser's ICE agent goes when its peer stops answering: disconnected, then failed, so
    // the session tells the site why the connection ended.
    for (const QString& state : {QStringLiteral("disconnected"), QStringLiteral("failed")}) {
        m_iceConnection = state;
        if (onIceConnectionState)
            onIceConnectionState(m_iceConnection);
    }
    m_connection = QStringLiteral("failed");
    if (!m_closed && onConnectionState)
        onConnectionState(m_connection);
}

void GstPeerConnection::attachArrivalProbes()
{
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(m_webrtc.get()));
    GValue item = G_VALUE_INIT;
    bool more = true;
    while (more) {
        switch (gst_iterator_next(it, &item)) {
        case GST_ITERATOR_OK: {
            auto* element = GST_ELEMENT(g_value_get_object(&item));
            GstElementFactory* factory = gst_element_get_factory(element);
            if (factory && g_strcmp0(GST_OBJECT_NAME(factory), "nicesrc") == 0) {
                PadRef pad(gst_element_get_static_pad(element, "src"));
                using Counter = std::shared_ptr<std::atomic<quint64>>;
                gst_pad_add_probe(
                    pad.get(), GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                    [](GstPad*, GstPadProbeInfo*, gpointer data) {
                        ++**static_cast<Counter*>(data);
                        return GST_PAD_PROBE_OK;
                    },
                    new Counter(m_arrivals), [](gpointer data) { delete static_cast<Counter*>(data); });
                m_arrivalProbes = true;
            }
            g_value_reset(&item);
            break;
        }
        case GST_ITERATOR_RESYNC:
            gst_iterator_resync(it);
            break;
        default:
            more = false;
        }
    }
    g_value_unset(&item);
    gst_iterator_free(it);
}

void GstPeerConnection::checkPeer()
{
    if (m_closed || m_lost)
        return;
    if (!m_arrivalProbes) {
        attachArrivalProbes();
        m_arrivalsAtLastCheck = *m_arrivals;
        return;
    }
    const quint64 arrivals = *m_arrivals;
    if (arrivals != m_arrivalsAtLastCheck) {
        m_arrivalsAtLastCheck = arrivals;
        m_silentChecks = 0;
        return;
    }
    ++m_silentChecks;
    const auto period = delays::rtcPeerCheckPeriod;
    const int needed = static_cast<int>(std::ceil(double(delays::rtcPeerSilenceLimit.count()) / period.count()));
    if (m_silentChecks >= needed)
        peerLost();
}

} // namespace lumivo::webrtc::gst
