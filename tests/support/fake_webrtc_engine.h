#pragma once
// A WebRTC engine whose every part does what the test scripts: screen sources, screen media
// (immediate, slow or failing), senders that record their parameters, statistics, local
// candidates, a data channel opened "by the controller", and parts that throw on every call.
#include "base/clock.h"
#include "webrtc/engine.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace lumivo::test {

// Thrown by the fakes told to fail.
inline void engineFailure(bool fail, const char* what)
{
    if (fail)
        throw std::runtime_error(what);
}

class FakeTrack : public webrtc::MediaTrack {
public:
    // The track is video unless a test asks for another kind.
    explicit FakeTrack(QString kind = QStringLiteral("video")) : m_kind(std::move(kind)) {}
    QString kind() const override { return m_kind; }
    void stop() override
    {
        // The stop is counted before the throw, so stops includes failed calls.
        ++stops;
        engineFailure(failing, "track stop failed");
    }
    int stops = 0;
    bool failing = false;

private:
    QString m_kind;
};

class FakeStream : public webrtc::MediaStream {
public:
    std::vector<webrtc::MediaTrackPtr> videoTracks() const override
    {
        engineFailure(failing, "stream tracks failed");
        return video;
    }
    std::vector<webrtc::MediaTrackPtr> audioTracks() const override
    {
        engineFailure(failing, "stream tracks failed");
        return audio;
    }
    void dispose() override
    {
        ++disposals;
        engineFailure(failing, "dispose failed");
    }
    std::shared_ptr<FakeTrack> firstVideo() const
    {
        // Assumes the stream's video tracks are FakeTracks, as the default one is; gives null when
        // there are none.
        return video.empty() ? nullptr : std::static_pointer_cast<FakeTrack>(video.front());
    }

    // One video track and no audio by default.
    std::vector<webrtc::MediaTrackPtr> video{std::make_shared<FakeTrack>()};
    std::vector<webrtc::MediaTrackPtr> audio;
    int disposals = 0;
    bool failing = false;
    Json constraints; // what the stream was requested with
};

class FakeSender : public webrtc::RtpSender {
public:
    webrtc::SenderParameters parameters() const override
    {
        engineFailure(failing, "parameters failed");
        return current;
    }
    QCoro::Task<> setParameters(webrtc::SenderParameters parameters) override
    {
        // refuseParameters fails only this call, and a refused set leaves current and applied
        // untouched. The throw happens inside the coroutine, so it surfaces through the task the
        // agent awaits.
        engineFailure(failing || refuseParameters, "parameters refused");
        current = parameters;
        applied.push_back(std::move(parameters));
        co_return;
    }
    QCoro::Task<> replaceTrack(webrtc::MediaTrackPtr track) override
    {
        engineFailure(failing, "replace failed");
        // The new track becomes what track() answers, and the swap is counted.
        sent = std::move(track);
        ++replacements;
        co_return;
    }
    webrtc::MediaTrackPtr track() const override
    {
        engineFailure(failing, "track failed");
        return sent;
    }

    webrtc::SenderParameters current;
    std::vector<webrtc::SenderParameters> applied;
    webrtc::MediaTrackPtr sent;
    int replacements = 0;
    bool refuseParameters = false;
    bool failing = false;
};

class FakeDataChannel : public webrtc::DataChannel {
public:
    QString label() const override { return QStringLiteral("input"); }
    void close() override
    {
        ++closes;
        engineFailure(failing, "channel close failed");
    }
    // A message from the controller.
    void receive(const QByteArray& data, bool binary = false)
    {
        // Without a registered handler the message is dropped.
        if (onMessage)
            onMessage(data, binary);
    }
    int closes = 0;
    bool failing = false;
};

class FakePeerConnection : public webrtc::PeerConnection {
public:
    explicit FakePeerConnection(Json config) : configuration(std::move(config)) {}

    QCoro::Task<webrtc::RtpSenderPtr> addTrack(webrtc::MediaTrackPtr track, webrtc::MediaStreamPtr) override
    {
        // A failing connection throws before any sender exists. Otherwise each new sender inherits
        // sendersFail, gets the added track as its sent track and is kept in order.
        engineFailure(failing, "addTrack failed");
        auto sender = std::make_shared<FakeSender>();
        sender->sent = std::move(track);
        sender->failing = sendersFail;
        senders.push_back(sender);
        co_return sender;
    }
    QCoro::Task<> setRemoteDescription(webrtc::SessionDescription description) override
    {
        engineFailure(failing, "remote description failed");
        remote = description;
        co_return;
    }
    QCoro::Task<webrtc::SessionDescription> createAnswer() override
    {
        engineFailure(failing, "answer failed");
        // A fixed answer that the offer in remote does not shape.
        co_return webrtc::SessionDescription{QStringLiteral("v=0 answer"), QStringLiteral("answer")};
    }
    QCoro::Task<> setLocalDescription(webrtc::SessionDescription description) override
    {
        engineFailure(failing, "local description failed");
        local = description;
        // The emitted candidates reach onIceCandidate before the returned task completes. The
        // non-empty ones also go into gathered, and so into localDescription.
        gathering = QStringLiteral("gathering");
        // Gathering starts with the local description; these arrive at once.
        for (const QString& candidate : candidatesOnAnswer)
            emitCandidate(candidate);
        co_return;
    }
    std::optional<webrtc::SessionDescription> localDescription() const override
    {
        if (!local)
            return std::nullopt;
        // Gathered candidates are appended as attribute lines. For example, the sdp "v=0 answer"
        // with gathered ["candidate:1"] reads "v=0 answer\r\na=candidate:1".
        webrtc::SessionDescription withCandidates = *local;
        for (const QString& candidate : gathered)
            withCandidates.sdp += QStringLiteral("\r\na=") + candidate;
        return withCandidates;
    }
    QString iceGatheringState() const override
    {
        // Each call is counted, which is why these members are mutable in a const method. With
        // completeAfterChecks at 2, the first two calls answer the current state and the third and
        // later ones answer complete, because the change to gathering sticks.
        ++gatheringChecks;
        if (completeAfterChecks >= 0 && gatheringChecks > completeAfterChecks)
            gathering = QStringLiteral("complete");
        return gathering;
    }
    QCoro::Task<std::vector<Json>> stats() override
    {
        ++statsReads;
        engineFailure(failing || statsFail, "stats failed");
        // Scripted reports are used up one per read, in order. Once the queue is empty, each read
        // answers a copy of reports.
        if (!statsSequence.empty()) {
            std::vector<Json> next = std::move(statsSequence.front());
            statsSequence.pop_front();
            co_return next;
        }
        // A copy: QCoro's return_value moves from any lvalue it is given, members included.
        std::vector<Json> current = reports;
        co_return current;
    }
    QCoro::Task<> close() override
    {
        ++closes;
        engineFailure(failing, "close failed");
        co_return;
    }

    void emitCandidate(const QString& candidate)
    {
        // An empty candidate is still passed to the handler but is not added to gathered, so it
        // never shows in localDescription.
        if (!candidate.isEmpty())
            gathered << candidate;
        if (onIceCandidate)
            onIceCandidate(candidate);
    }
    void emitConnectionState(const QString& state)
    {
        if (onConnectionState)
            onConnectionState(state);
    }
    void emitIceState(const QString& state)
    {
        if (onIceConnectionState)
            onIceConnectionState(state);
    }
    std::shared_ptr<FakeDataChannel> openDataChannel()
    {
        auto channel = std::make_shared<FakeDataChannel>();
        // The channel is returned even when no handler took it.
        if (onDataChannel)
            onDataChannel(channel);
        return channel;
    }
    // The most recently added sender, or null.
    std::shared_ptr<FakeSender> sender() const { return senders.empty() ? nullptr : senders.back(); }

    Json configuration;
    std::optional<webrtc::SessionDescription> remote;
    std::optional<webrtc::SessionDescription> local;
    QStringList candidatesOnAnswer;
    QStringList gathered;
    mutable QString gathering = QStringLiteral("new");
    mutable int gatheringChecks = 0;
    // Gathering reads "complete" from the check after this many (-1: never).
    int completeAfterChecks = -1;
    std::vector<Json> reports;
    std::deque<std::vector<Json>> statsSequence;
    int statsReads = 0;
    bool statsFail = false;
    std::vector<std::shared_ptr<FakeSender>> senders;
    bool sendersFail = false;
    int closes = 0;
    bool failing = false;
};

class FakeWebRtcEngine : public webrtc::Engine {
public:
    // How one screen-media request is answered; the default gives a fresh stream at once.
    using MediaAnswer = std::function<QCoro::Task<webrtc::MediaStreamPtr>(const Json& constraints)>;

    QCoro::Task<webrtc::PeerConnectionPtr> createPeerConnection(Json configuration) override
    {
        auto connection = std::make_shared<FakePeerConnection>(std::move(configuration));
        // This runs before the connection is stored or handed to the agent, so scripted settings
        // such as candidatesOnAnswer are in place for its first call.
        if (prepareConnection)
            prepareConnection(*connection);
        connections.push_back(connection);
        co_return connection;
    }
    QCoro::Task<std::vector<webrtc::ScreenSource>> screenSources() override
    {
        ++sourceListings;
        // Only a positive delay suspends; with zero the list is answered without awaiting.
        if (sourcesDelay.count() > 0)
            co_await sleepFor(sourcesDelay);
        // The list is copied into a local before co_return, for the same reason given in stats: a
        // member handed to co_return would be moved from.
        std::vector<webrtc::ScreenSource> listed = sources;
        co_return listed;
    }
    QCoro::Task<webrtc::MediaStreamPtr> screenMedia(Json constraints) override
    {
        // Constraints are recorded before either path, so mediaRequests also counts requests that
        // fail or are still waiting.
        mediaRequests.push_back(constraints);
        if (answerMedia) {
            webrtc::MediaStreamPtr stream = co_await answerMedia(constraints);
            // Only FakeStreams returned by answerMedia are kept in streams; other streams, or a
            // null one, are passed on unrecorded.
            if (auto fake = std::dynamic_pointer_cast<FakeStream>(stream))
                streams.push_back(fake);
            co_return stream;
        }
        auto stream = std::make_shared<FakeStream>();
        // The default stream remembers its constraints so tests can check what was asked for.
        stream->constraints = constraints;
        streams.push_back(stream);
        co_return stream;
    }

    std::shared_ptr<FakePeerConnection> connection() const
    {
        return connections.empty() ? nullptr : connections.back();
    }

    // Two screens unless a test says otherwise.
    std::vector<webrtc::ScreenSource> sources{{QStringLiteral("screen-a"), QStringLiteral("Screen 1")},
                                              {QStringLiteral("screen-b"), QStringLiteral("Screen 2")}};
    // The source list takes this long (product time) to arrive.
    std::chrono::milliseconds sourcesDelay{0};
    // When set, it replaces the default immediate stream for every request.
    MediaAnswer answerMedia;
    std::function<void(FakePeerConnection&)> prepareConnection;
    std::vector<Json> mediaRequests;
    std::vector<std::shared_ptr<FakeStream>> streams;
    std::vector<std::shared_ptr<FakePeerConnection>> connections;
    int sourceListings = 0;
};

// A stream that arrives only after `productDelay` (scaled by the agent's clock).
inline FakeWebRtcEngine::MediaAnswer slowMedia(std::chrono::milliseconds productDelay)
{
    return [productDelay](const Json& constraints) -> QCoro::Task<webrtc::MediaStreamPtr> {
        // The constraints are copied before the first suspension, because the object they refer to
        // need not outlive it.
        const Json requested = constraints;
        co_await sleepFor(productDelay);
        auto stream = std::make_shared<FakeStream>();
        stream->constraints = requested;
        co_return stream;
    };
}

} // namespace lumivo::test
