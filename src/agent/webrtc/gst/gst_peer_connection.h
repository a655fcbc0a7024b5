#pragma once
// A peer connection on one GStreamer pipeline around webrtcbin (max-bundle). The screen track's
// chain is built when the remote offer arrives, because its payload type comes from the offer;
// until then addTrack and the sender only record what to send.
//
// webrtcbin stays "connected" after a browser is killed. The connection therefore watches what
// arrives from the peer (every packet libnice receives: RTCP reports, consent checks, data):
// when nothing has arrived for rtcPeerSilenceLimit, or the browser closes its data channel, it
// reports ICE "disconnected" and connection "failed", and the encoder stops.
#include "gst_data_channel.h"
#include "gst_handles.h"
#include "gst_rtp_sender.h"
#include "video_branch.h"
#include "webrtc/engine.h"

#include <QTimer>
#include <atomic>
#include <memory>
#include <vector>

namespace lumivo::webrtc::gst {

class GstPeerConnection : public PeerConnection, public std::enable_shared_from_this<GstPeerConnection> {
public:
    // Throws when webrtcbin cannot be made or an ICE server is unusable.
    static std::shared_ptr<GstPeerConnection> create(const Json& configuration);
    ~GstPeerConnection() override;

    QCoro::Task<RtpSenderPtr> addTrack(MediaTrackPtr track, MediaStreamPtr stream) override;
    QCoro::Task<> setRemoteDescription(SessionDescription description) override;
    QCoro::Task<SessionDescription> createAnswer() override;
    QCoro::Task<> setLocalDescription(SessionDescription description) override;
    std::optional<SessionDescription> localDescription() const override;
    QString iceGatheringState() const override { return m_gathering; }
    QCoro::Task<std::vector<Json>> stats() override;
    QCoro::Task<> close() override;

private:
    GstPeerConnection();
    void configureIce(const Json& configuration);
    void connectSignals();
    void ensureOpen() const;
    void applySender();

    // On the loop, from the signal handlers.
    void gatheringChanged(QString state);
    void connectionChanged(QString state);
    void iceConnectionChanged(QString state);
    void candidateFound(QString candidate);
    void dataChannelArrived(std::shared_ptr<GstDataChannel> channel);
    void pipelineError(QString message);
    void peerLost();
    void checkPeer();
    void attachArrivalProbes();
    void teardown();

    // The sender's settings as the branch applies them.
    VideoSettings videoSettings() const;
    QCoro::Task<> setDescription(const char* signal, SessionDescription description);

    ElementRef m_pipeline;
    ElementRef m_webrtc;
    std::vector<SignalConnection> m_signals;
    std::shared_ptr<GstRtpSender> m_sender;
    std::unique_ptr<VideoBranch> m_branch;
    std::vector<std::shared_ptr<GstDataChannel>> m_channels;
    QString m_gathering = QStringLiteral("new");
    QString m_connection = QStringLiteral("new");
    QString m_iceConnection = QStringLiteral("new");
    bool m_playing = false;
    bool m_closed = false;
    bool m_lost = false;
    // Frames pass to the encoder only once the peer can receive them (see videoSettings()).
    bool m_reachedPeer = false;
    quint64 m_droppedAtLastStats = 0;

    // The dead-peer watch.
    std::shared_ptr<std::atomic<quint64>> m_arrivals = std::make_shared<std::atomic<quint64>>(0);
    bool m_arrivalProbes = false;
    quint64 m_arrivalsAtLastCheck = 0;
    int m_silentChecks = 0;
    std::unique_ptr<QTimer> m_peerWatch;
};

} // namespace lumivo::webrtc::gst
