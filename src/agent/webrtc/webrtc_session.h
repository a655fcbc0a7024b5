#pragma once
// One controller's live view of the screen: a peer connection that sends the screen as a video
// track and takes input events from a data channel opened by the controller. Signalling is the
// offer/answer pair of the "webrtc.offer" command; the answer already carries every candidate.
//
// Create sessions with std::make_shared: work the session starts without waiting keeps it alive
// until that work ends.
#include "base/json.h"
#include "webrtc/engine.h"
#include "webrtc/move_coalescer.h"
#include "webrtc/time_limit.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

#include <qcorotask.h>

namespace lumivo::webrtc {

class WebRtcSession : public std::enable_shared_from_this<WebRtcSession> {
public:
    using ConnectionChanged = std::function<void(bool connected)>;
    // Runs one input event; the references stay valid until the returned task ends.
    using Input = std::function<QCoro::Task<Json>(const QString& kind, const Json& event)>;
    using Log = std::function<void(const QString& line)>;

    // Steps taken against a stalled encoder until the connection comes up again.
    static constexpr int kRecoveryStepsPerConnection = 2;
    // Reads of the statistics for the captured size before the divisor is left as it is.
    static constexpr int kSizeProbeTries = 3;

    // `spawn` runs work that nobody waits for (without it, such work runs on by itself).
    WebRtcSession(std::shared_ptr<Engine> engine, ConnectionChanged onConnectionChanged, Input onInput, Log onLog,
                  Spawner spawn = {});
    ~WebRtcSession();
    WebRtcSession(const WebRtcSession&) = delete;
    WebRtcSession& operator=(const WebRtcSession&) = delete;

    // Sets up the peer connection for the offer and answers it (the answer map of "webrtc.offer").
    QCoro::Task<Json> handleOffer(Json payload);
    // Sends display `n` from now on; fails without a running session.
    QCoro::Task<> switchDisplay(int n);
    // Releases everything; never fails.
    QCoro::Task<> close();

    // --- state, for the dispatcher and for tests
    int currentDisplay() const { return m_currentDisplay; }
    int displayCount() const { return m_displayCount; }
    bool canControl() const { return m_canControl; }
    double scaleDownBy() const { return m_scaleDownBy; }
    int videoTrackCount() const { return m_videoTrackCount; }
    int candidateCount() const { return m_candidateCount; }
    // Distinct candidate types in the order they were first gathered.
    const QStringList& candidateTypes() const { return m_candidateTypes; }
    bool statsLogRunning() const { return m_statsTimer.isActive(); }
    int recoveryStepsTaken() const { return m_recoverySteps; }
    const std::optional<Json>& pendingMove() const { return m_moves.pendingMove(); }
    bool drainingMoves() const { return m_moves.drainingMoves(); }
    bool hasPeerConnection() const { return m_peerConnection != nullptr; }
    const MediaStreamPtr& captureStream() const { return m_captureStream; }
    const RtpSenderPtr& videoSender() const { return m_videoSender; }
    const DataChannelPtr& dataChannel() const { return m_dataChannel; }

private:
    // Offer steps.
    QCoro::Task<Json> answerOffer(Json payload, quint64 generation);
    void installHandlers(const PeerConnectionPtr& connection);
    void onIceCandidate(const QString& candidate);
    void onIceConnectionState(const QString& state);
    void onConnectionState(const QString& state);
    void onDataChannel(DataChannelPtr channel);
    QCoro::Task<> waitForUsableCandidates(PeerConnectionPtr connection, quint64 generation);
    bool hasExternalCandidate() const;

    // Capture (session_capture.cpp).
    QCoro::Task<MediaStreamPtr> captureScreen(int display, bool withAudio);
    QCoro::Task<MediaStreamPtr> requestScreenMedia(Json constraints, std::function<std::exception_ptr()> onTimeout);
    QCoro::Task<> replaceCapture(int n);

    // Encoder and statistics (session_quality.cpp).
    QCoro::Task<> tuneQuality(RtpSenderPtr sender);
    QCoro::Task<> fitMacScale();
    void startStatsLog();
    void stopStatsLog();
    QCoro::Task<> statsTick();
    QCoro::Task<> recoverNoFrames(int step);

    // Input (session_input.cpp).
    void dispatchInput(const QByteArray& text);
    QCoro::Task<> runInput(QString kind, Json event);
    QCoro::Task<> drainMoves();

    void log(const QString& line);
    void spawn(QCoro::Task<> task);
    // Fails when close() ran since `generation` was taken: an offer or a switch must not bring
    // a closed session back to life.
    void ensureNotClosedSince(quint64 generation) const;

    std::shared_ptr<Engine> m_engine;
    ConnectionChanged m_onConnectionChanged;
    Input m_onInput;
    Log m_onLog;
    Spawner m_spawn;

    QTimer m_statsTimer;
    // The candidate wait's poll; a new candidate or the end of gathering fires it at once.
    QTimer m_candidatePoll;
    bool m_candidatePollCutShort = false;
    PeerConnectionPtr m_peerConnection;
    MediaStreamPtr m_captureStream;
    RtpSenderPtr m_videoSender;
    int m_currentDisplay = 1;
    DataChannelPtr m_dataChannel;
    bool m_canControl = false;
    int m_displayCount = 1;
    QStringList m_candidateTypes;
    int m_candidateCount = 0;
    int m_videoTrackCount = 0;
    double m_scaleDownBy;
    MoveCoalescer m_moves;
    qint64 m_previousFrames = 0;
    int m_recoverySteps = 0;
    quint64 m_generation = 0;
};

} // namespace lumivo::webrtc
