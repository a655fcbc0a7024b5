/*
 * Runs one controller's offer from start to answer. handleOffer first closes whatever ran before,
 * then answerOffer builds a peer connection, captures the chosen display under a time limit, adds
 * its video tracks, answers the offer and waits for candidates before returning the answer map. A
 * generation counter, raised by each close(), is read after that close and checked after the
 * awaits, so an offer overtaken by a close or a newer offer stops instead of reinstalling its
 * objects. Engine events reach the session through handlers that hold it weakly and drop events of
 * a connection it no longer holds. close() releases the channel, the sender's track, the capture
 * stream and the connection, in that order.
 */
#include "webrtc/webrtc_session.h"

#include "base/clock.h"
#include "base/delays.h"
#include "base/errors.h"
#include "l10n/tr.h"
#include "webrtc/encoder_settings.h"
#include "webrtc/media_release.h"
#include "webrtc/offer_payload.h"

#include <qcorosignal.h>

namespace lumivo::webrtc {

WebRtcSession::WebRtcSession(std::shared_ptr<Engine> engine, ConnectionChanged onConnectionChanged, Input onInput,
                             Log onLog, Spawner spawn)
    : m_engine(std::move(engine)), m_onConnectionChanged(std::move(onConnectionChanged)), m_onInput(std::move(onInput)),
      m_onLog(std::move(onLog)), m_spawn(std::move(spawn)), m_scaleDownBy(kUnknownSizeScaleDownBy)
{
    // Each timeout starts one statsTick as spawned work, because a timer slot cannot await. The
    // lambda holds a raw this, which works because the timer is a member and goes away with the
    // session.
    QObject::connect(&m_statsTimer, &QTimer::timeout, [this] { this->spawn(statsTick()); });
}

WebRtcSession::~WebRtcSession()
{
    // The engine must not call into a session that is gone.
    if (m_peerConnection) {
        m_peerConnection->onConnectionState = nullptr;
        m_peerConnection->onIceConnectionState = nullptr;
        m_peerConnection->onIceCandidate = nullptr;
        m_peerConnection->onDataChannel = nullptr;
    }
    if (m_dataChannel)
        m_dataChannel->onMessage = nullptr;
}

void WebRtcSession::log(const QString& line)
{
    if (m_onLog)
        m_onLog(line);
}

void WebRtcSession::spawn(QCoro::Task<> task)
{
    if (m_spawn)
        m_spawn(std::move(task));
    // Otherwise the task runs on by itself once it is let go.
}

void WebRtcSession::ensureNotClosedSince(quint64 generation) const
{
    if (m_generation != generation)
        throw StateError(tr("활성 WebRTC 세션이 없습니다"));
}

QCoro::Task<Json> WebRtcSession::handleOffer(Json payload)
{
    const auto self = shared_from_this();
    log(tr("offer 수신"));
    // This close raises the generation, so an earlier offer still in flight fails its next check;
    // the value read next belongs to this offer alone.
    co_await close();
    const quint64 generation = m_generation;
    // The failure is kept and rethrown after the handler because a catch block may not contain
    // co_await, and close() must be awaited.
    std::exception_ptr failure;
    try {
        Json answer = co_await answerOffer(std::move(payload), generation);
        co_return answer;
    } catch (...) {
        failure = std::current_exception();
    }
    // A refused offer lets go of what it had set up: otherwise its pipeline would keep capturing
    // the screen for a controller that never connects, and a display switch would report success
    // on it. The object itself stays until the next offer or bye. A close() that happened
    // meanwhile has already released everything.
    if (m_generation == generation)
        co_await close();
    std::rethrow_exception(failure);
}

QCoro::Task<Json> WebRtcSession::answerOffer(Json payload, quint64 generation)
{
    const auto self = shared_from_this();
    // Half resolution until this capture's size is known, as on a fresh session.
    m_scaleDownBy = kUnknownSizeScaleDownBy;

    const std::optional<SessionDescription> description = readSdp(payload);
    if (!description)
        throw StateError(QStringLiteral("webrtc offer sdp missing"));
    const auto canControl = payload.find("canControl");
    // Control is granted only by a JSON true; a missing member, a string or a number leaves input
    // off.
    m_canControl = canControl != payload.end() && canControl->is_boolean() && canControl->get<bool>();
    const int display = offerDisplay(payload);

    const Json servers = iceServersFrom(payload);
    Json configuration = Json::object();
    configuration["iceServers"] = servers;
    configuration["sdpSemantics"] = "unified-plan";
    const PeerConnectionPtr connection = co_await m_engine->createPeerConnection(std::move(configuration));
    // A close during creation leaves this new connection unowned, so it is closed here;
    // ensureNotClosedSince then throws because the generation has moved on.
    if (m_generation != generation) {
        co_await connection->close();
        ensureNotClosedSince(generation);
    }
    log(tr("iceTransportPolicy=all (ICE 서버 {0}개)", static_cast<int>(servers.size())));
    m_peerConnection = connection;
    log(tr("peerConnection 생성"));
    // The counters restart for this offer, so a previous offer's candidates do not count toward
    // the wait or the answer.
    installHandlers(connection);
    m_candidateTypes.clear();
    m_candidateCount = 0;

    log(tr("화면 캡처 시작(display={0}, 오디오={1})", display, tr("없음")));
    // withTimeLimit's runner hands a capture that finishes after the limit to this, so the stream
    // is released rather than kept alive unseen.
    const std::function<void(MediaStreamPtr&)> disposeLate = [](MediaStreamPtr& stream) { disposeQuietly(stream); };
    const std::function<std::exception_ptr()> captureTimeout = [] {
        return std::make_exception_ptr(StateError(tr("화면 캡처 시간 초과 — 캡처 권한/창 상태를 확인하세요")));
    };
    QCoro::Task<MediaStreamPtr> capture = captureScreen(display, false);
    const MediaStreamPtr stream =
        co_await withTimeLimit(std::move(capture), delays::rtcCaptureAtOffer, captureTimeout, disposeLate, m_spawn);
    // The capture came in time, but the session closed meanwhile. close() could not see this
    // stream, so it is disposed here before the throw.
    if (m_generation != generation) {
        disposeQuietly(stream);
        ensureNotClosedSince(generation);
    }
    m_captureStream = stream;
    const std::vector<MediaTrackPtr> videoTracks = stream->videoTracks();
    log(tr("캡처 결과: 비디오 트랙 {0}개 · 오디오 트랙 {1}개", static_cast<int>(videoTracks.size()),
           static_cast<int>(stream->audioTracks().size())));
    m_videoTrackCount = static_cast<int>(videoTracks.size());

    // Each video track gets its own sender and tuneQuality in turn; m_videoSender ends up as the
    // last one added, and that is the sender whose track close() stops.
    for (const MediaTrackPtr& track : videoTracks) {
        const RtpSenderPtr sender = co_await connection->addTrack(track, stream);
        ensureNotClosedSince(generation);
        m_videoSender = sender;
        co_await tuneQuality(sender);
    }
    m_currentDisplay = display;
    log(tr("화면 트랙 추가"));

    // Remote offer, then answer, then that answer as the local description: candidate gathering
    // follows the local description, so the wait below comes after it.
    co_await connection->setRemoteDescription(*description);
    const SessionDescription answer = co_await connection->createAnswer();
    co_await connection->setLocalDescription(answer);
    ensureNotClosedSince(generation);
    log(tr("answer 생성, ICE 후보 대기"));

    // The size probe waits for the first captured frame while the candidates gather: both are
    // done before the answer leaves, and neither waits for the other.
    QCoro::Task<> fitting = fitMacScale();
    co_await waitForUsableCandidates(connection, generation);
    // Awaited only after the candidate wait, so the probe has settled the divisor before the
    // generation is checked and the answer is read.
    co_await fitting;
    ensureNotClosedSince(generation);

    // The local description now holds the candidates gathered so far.
    const SessionDescription local = connection->localDescription().value_or(answer);
    log(tr("answer 전송 (후보 {0}개: {1})", m_candidateCount, m_candidateTypes.join(QLatin1Char(','))));
    Json types = Json::array();
    for (const QString& type : m_candidateTypes)
        types.push_back(type.toStdString());
    Json result = Json::object();
    result["type"] = "webrtc.answer";
    result["sdp"] = Json{{"sdp", local.sdp.toStdString()}, {"type", local.type.toStdString()}};
    result["display"] = display;
    result["displayCount"] = m_displayCount;
    result["iceTransportPolicy"] = "all";
    result["candidateCount"] = m_candidateCount;
    result["candidateTypes"] = std::move(types);
    co_return result;
}

void WebRtcSession::installHandlers(const PeerConnectionPtr& connection)
{
    // Weak references: the connection holds these handlers, and the session holds the connection.
    const std::weak_ptr<WebRtcSession> weak = weak_from_this();
    const std::weak_ptr<PeerConnection> source = connection;
    // Yields the session only while it is alive and still holds exactly this connection. Once
    // close() clears m_peerConnection or a newer offer replaces it, the events are dropped.
    auto current = [weak, source]() -> std::shared_ptr<WebRtcSession> {
        auto session = weak.lock();
        // Events of a connection this session has let go of are stale.
        if (!session || session->m_peerConnection != source.lock())
            return nullptr;
        return session;
    };
    connection->onIceCandidate = [current](const QString& candidate) {
        if (auto session = current())
            session->onIceCandidate(candidate);
    };
    connection->onIceConnectionState = [current](const QString& state) {
        if (auto session = current())
            session->onIceConnectionState(state);
    };
    connection->onConnectionState = [current](const QString& state) {
        if (auto session = current())
            session->onConnectionState(state);
    };
    connection->onDataChannel = [current](DataChannelPtr channel) {
        if (auto session = current())
            session->onDataChannel(std::move(channel));
    };
}

void WebRtcSession::onIceCandidate(const QString& candidate)
{
    // The candidate wait looks again now rather than at its next poll: an external candidate or
    // the end of gathering (the empty candidate) ends it.
    if (m_candidatePoll.isActive()) {
        // Tells the wait loop that this wake-up was not a full poll, so it does not count toward
        // the cap.
        m_candidatePollCutShort = true;
        // Restarting the single-shot timer with zero fires it on the next pass of the event loop.
        m_candidatePoll.start(0);
    }
    // The empty candidate marks the end of gathering; it wakes the wait but is not counted.
    if (candidate.isEmpty())
        return;
    ++m_candidateCount;
    // Every candidate counts, but each type is listed once, in the order first seen. For example,
    // host, host, srflx gives a count of 3 and types "host,srflx".
    const QString type = candidateType(candidate);
    if (!m_candidateTypes.contains(type)) {
        m_candidateTypes.append(type);
        log(tr("ICE 후보 수집: {0}", type));
    }
}

bool WebRtcSession::hasExternalCandidate() const
{
    // Only relay and srflx reach beyond the local network; a host-only list counts as no external
    // path.
    return m_candidateTypes.contains(QStringLiteral("relay")) || m_candidateTypes.contains(QStringLiteral("srflx"));
}

void WebRtcSession::onIceConnectionState(const QString& state)
{
    log(tr("ICE 상태: {0}", state));
    // Only "failed" earns a diagnosis. Its cause depends on whether an external path was gathered
    // at all.
    if (state != u"failed")
        return;
    const QString types = m_candidateTypes.isEmpty() ? tr("없음") : m_candidateTypes.join(QLatin1Char(','));
    const QString cause = hasExternalCandidate()
                              ? tr("경로는 잡혔으나 연결 실패(방화벽이 UDP 를 막는지 확인)")
                              : tr("외부 경로(STUN/TURN) 후보가 없음 — UDP 3478 / TCP 5349 차단 의심");
    log(tr("원격 연결 실패 — 후보 {0} · 화면 트랙 {1}개 · {2}", types, m_videoTrackCount, cause));
}

void WebRtcSession::onConnectionState(const QString& state)
{
    log(tr("연결 상태: {0}", state));
    // Only closed, failed and connected change anything; other states are just logged. On
    // connected, the callback runs before the stats log starts.
    if (state == u"closed" || state == u"failed") {
        stopStatsLog();
        if (m_onConnectionChanged)
            m_onConnectionChanged(false);
    } else if (state == u"connected") {
        if (m_onConnectionChanged)
            m_onConnectionChanged(true);
        startStatsLog();
    }
}

void WebRtcSession::onDataChannel(DataChannelPtr channel)
{
    if (!channel)
        return;
    // A replacing channel silences the old one's handler, so only one channel feeds input.
    if (m_dataChannel && m_dataChannel != channel)
        m_dataChannel->onMessage = nullptr;
    m_dataChannel = channel;
    const std::weak_ptr<WebRtcSession> weak = weak_from_this();
    channel->onMessage = [weak](const QByteArray& data, bool binary) {
        auto session = weak.lock();
        // Input needs a live session, control granted by the offer, and a text message; binary
        // messages are dropped.
        if (session && session->m_canControl && !binary)
            session->dispatchInput(data);
    };
}

QCoro::Task<> WebRtcSession::waitForUsableCandidates(PeerConnectionPtr connection, quint64 generation)
{
    const auto self = shared_from_this();
    // The number of full polls that fit in the cap, rounded down. For example, a 1000 ms cap with
    // a 300 ms poll gives 3.
    const int maxWaits = static_cast<int>(delays::rtcCandidateWaitCap / delays::rtcCandidatePoll);
    m_candidatePoll.setSingleShot(true);
    m_candidatePoll.setTimerType(Qt::PreciseTimer);
    for (int waits = 0;;) {
        // The wait ends on an external candidate, on the cap, or when gathering is complete,
        // whichever comes first.
        if (hasExternalCandidate() || waits >= maxWaits || connection->iceGatheringState() == u"complete")
            break;
        m_candidatePollCutShort = false;
        m_candidatePoll.start(AgentClock::instance().scaled(delays::rtcCandidatePoll));
        co_await qCoro(&m_candidatePoll, &QTimer::timeout);
        // A closed session has nothing left to answer.
        if (m_generation != generation)
            co_return;
        // A look cut short by a candidate is not one of the waits.
        if (!m_candidatePollCutShort)
            ++waits;
    }
    // With at least one candidate, a short grace lets more join the local description; with none,
    // the answer leaves at once. A closed session returns above and skips this.
    if (m_candidateCount > 0)
        co_await sleepFor(delays::rtcCandidateGrace);
}

QCoro::Task<> WebRtcSession::close()
{
    const auto self = shared_from_this();
    // Raising the generation before any await makes every offer or switch in flight fail its next
    // check.
    ++m_generation;
    stopStatsLog();
    // Input is switched off and pending moves are dropped, so no queued move runs after the close.
    m_canControl = false;
    m_moves.clear();
    // A failing callback must not stop the release of the objects below.
    try {
        if (m_onConnectionChanged)
            m_onConnectionChanged(false);
    } catch (...) {
    }
    // std::exchange empties each member before releasing it, so a close() that runs again finds
    // nothing to release twice.
    if (const DataChannelPtr channel = std::exchange(m_dataChannel, nullptr)) {
        try {
            channel->onMessage = nullptr;
            channel->close();
        } catch (...) {
        }
    }
    if (const RtpSenderPtr sender = std::exchange(m_videoSender, nullptr)) {
        try {
            stopQuietly(sender->track());
        } catch (...) {
        }
    }
    // Video and audio tracks are both stopped. If reading the lists fails, the stream is still
    // disposed.
    if (const MediaStreamPtr stream = std::exchange(m_captureStream, nullptr)) {
        std::vector<MediaTrackPtr> tracks;
        try {
            tracks = stream->videoTracks();
            const std::vector<MediaTrackPtr> audio = stream->audioTracks();
            tracks.insert(tracks.end(), audio.begin(), audio.end());
        } catch (...) {
        }
        for (const MediaTrackPtr& track : tracks)
            stopQuietly(track);
        disposeQuietly(stream);
    }
    if (const PeerConnectionPtr connection = std::exchange(m_peerConnection, nullptr)) {
        // The handlers are removed before awaiting the connection's close, so its last state
        // events do not reach the session. That await is the only one, and everything else is
        // already released.
        connection->onConnectionState = nullptr;
        connection->onIceConnectionState = nullptr;
        connection->onIceCandidate = nullptr;
        connection->onDataChannel = nullptr;
        try {
            co_await connection->close();
        } catch (...) {
        }
    }
}

} // namespace lumivo::webrtc
