#pragma once
// The WebRTC engine as the screen session sees it: a peer connection, screen sources, screen
// media, senders with their encoding parameters, descriptions, statistics and data channels.
// The session logic talks only to these interfaces; the GStreamer webrtcbin binding implements
// them, and unit tests implement them with fakes.
//
// Every callback runs on the agent's event loop (the binding marshals engine threads onto it).
// Every task either completes or throws; none waits forever.
#include "base/json.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcorotask.h>

namespace lumivo::webrtc {

// One capturable screen, in the same order as still capture and input ("display n" = entry n-1).
struct ScreenSource {
    QString id;
    QString name;
};

class MediaTrack {
public:
    virtual ~MediaTrack() = default;
    virtual QString kind() const = 0; // "video" or "audio"
    // Ends the capture feeding this track; idempotent.
    virtual void stop() = 0;
};
using MediaTrackPtr = std::shared_ptr<MediaTrack>;

class MediaStream {
public:
    virtual ~MediaStream() = default;
    virtual std::vector<MediaTrackPtr> videoTracks() const = 0;
    virtual std::vector<MediaTrackPtr> audioTracks() const = 0;
    // Releases everything the stream holds; idempotent.
    virtual void dispose() = 0;
};
using MediaStreamPtr = std::shared_ptr<MediaStream>;

struct Encoding {
    bool active = true;
    std::optional<int> maxBitrate;
    std::optional<double> maxFramerate;
    double scaleResolutionDownBy = 1.0;
    int numTemporalLayers = 1;
    QString priority = QStringLiteral("low");
};

struct SenderParameters {
    std::vector<Encoding> encodings;
    QString degradationPreference; // "maintain-resolution", "maintain-framerate", "balanced" or empty
};

class RtpSender {
public:
    virtual ~RtpSender() = default;
    virtual SenderParameters parameters() const = 0;
    // Throws when the engine refuses the parameters.
    virtual QCoro::Task<> setParameters(SenderParameters parameters) = 0;
    // Sends `track` from now on without renegotiation.
    virtual QCoro::Task<> replaceTrack(MediaTrackPtr track) = 0;
    virtual MediaTrackPtr track() const = 0;
};
using RtpSenderPtr = std::shared_ptr<RtpSender>;

class DataChannel {
public:
    virtual ~DataChannel() = default;
    // Text messages arrive with binary = false (UTF-8 bytes), binary messages with binary = true.
    std::function<void(const QByteArray& data, bool binary)> onMessage;
    virtual QString label() const = 0;
    // Closes the channel so the peer learns at once; idempotent.
    virtual void close() = 0;
};
using DataChannelPtr = std::shared_ptr<DataChannel>;

struct SessionDescription {
    QString sdp;
    QString type; // "offer" or "answer"
};

class PeerConnection {
public:
    virtual ~PeerConnection() = default;

    // State names are the W3C ones: "new", "checking"/"connecting", "connected", "completed",
    // "disconnected", "failed", "closed".
    std::function<void(const QString& state)> onConnectionState;
    std::function<void(const QString& state)> onIceConnectionState;
    // One local candidate line ("candidate:... typ host ..."); an empty text ends gathering.
    std::function<void(const QString& candidate)> onIceCandidate;
    std::function<void(DataChannelPtr channel)> onDataChannel;

    virtual QCoro::Task<RtpSenderPtr> addTrack(MediaTrackPtr track, MediaStreamPtr stream) = 0;
    virtual QCoro::Task<> setRemoteDescription(SessionDescription description) = 0;
    virtual QCoro::Task<SessionDescription> createAnswer() = 0;
    virtual QCoro::Task<> setLocalDescription(SessionDescription description) = 0;
    // The current local description, with every candidate gathered so far.
    virtual std::optional<SessionDescription> localDescription() const = 0;
    virtual QString iceGatheringState() const = 0; // "new", "gathering" or "complete"
    // Statistics reports as maps, each with "type" ("media-source", "outbound-rtp",
    // "candidate-pair", "remote-inbound-rtp", ...), "id" and the W3C member names.
    virtual QCoro::Task<std::vector<Json>> stats() = 0;
    // Stops media and releases the connection; idempotent and never throws.
    virtual QCoro::Task<> close() = 0;
};
using PeerConnectionPtr = std::shared_ptr<PeerConnection>;

class Engine {
public:
    virtual ~Engine() = default;
    // configuration: {"iceServers": [ {"urls": ..., "username": ..., "credential": ...}, ... ],
    //                 "sdpSemantics": "unified-plan"}
    virtual QCoro::Task<PeerConnectionPtr> createPeerConnection(Json configuration) = 0;
    // The screens that can be captured, in display order.
    virtual QCoro::Task<std::vector<ScreenSource>> screenSources() = 0;
    // constraints: {"video": true | {"deviceId": {"exact": id}, "mandatory": {"frameRate": 30.0}},
    //               "audio": bool}. Throws when the source cannot be captured.
    virtual QCoro::Task<MediaStreamPtr> screenMedia(Json constraints) = 0;
};

} // namespace lumivo::webrtc
