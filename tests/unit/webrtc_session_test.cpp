// The WebRTC screen session against a scripted engine: offer and answer, the captured screen,
// candidate gathering, connection events, input from the data channel, encoder fitting, the
// statistics log with its recovery, display switching and closing.
#include "base/background_tasks.h"
#include "base/clock.h"
#include "base/errors.h"
#include "base/shared_answer.h"
#include "fake_webrtc_engine.h"
#include "l10n/i18n.h"
#include "test_support.h"
#include "webrtc/offer_payload.h"
#include "webrtc/webrtc_session.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <iostream>

using namespace lumivo;
using namespace lumivo::webrtc;
using namespace std::chrono_literals;
using lumivo::test::FakePeerConnection;
using lumivo::test::FakeStream;
using lumivo::test::FakeWebRtcEngine;

namespace {

// The candidate lines reuse the shapes from the unit cases. The relay line stops after raddr with
// no rport, which still leaves its type readable.
const QString hostCandidate = QStringLiteral("candidate:1 1 udp 2122260223 192.168.1.5 54321 typ host generation 0");
const QString srflxCandidate =
    QStringLiteral("candidate:2 1 udp 1686052607 203.0.113.7 54321 typ srflx raddr 192.168.1.5 rport 54321");
const QString relayCandidate = QStringLiteral("candidate:3 1 udp 41885439 198.51.100.2 3478 typ relay raddr 0.0.0.0");

// Builds the video media-source report from which the session reads the captured screen size to
// fit the encoder divisor.
Json videoSource(int width, int height)
{
    return Json{{"type", "media-source"}, {"kind", "video"}, {"width", width}, {"height", height}};
}

// The frame size and limitation reason are fixed, so only framesEncoded varies between ticks. That
// count drives the printed frame rate and the no-frame recovery steps.
Json outbound(int framesEncoded)
{
    return Json{{"type", "outbound-rtp"}, {"kind", "video"},     {"framesEncoded", framesEncoded},
                {"frameWidth", 1920},     {"frameHeight", 1080}, {"qualityLimitationReason", "none"}};
}

class WebRtcSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Log lines are compared word for word, so the language is fixed to the one the expected
        // lines are written in.
        I18n::instance().setLang(AppLang::ko);
        // 100 ms polls run every 1 ms, the 5 s statistics period every 50 ms.
        AgentClock::instance().setDelayScale(0.01);
        // Host and server-reflexive candidates at once: the answer goes out without polling.
        engine->prepareConnection = [](FakePeerConnection& connection) {
            connection.candidatesOnAnswer = {hostCandidate, srflxCandidate};
        };
        session = makeSession();
    }
    // The logs are printed only on failure, to explain it. The session is closed and background
    // tasks must drain within 5 s, since their callbacks capture this fixture. The clock scale is
    // then restored so later tests run at normal speed.
    void TearDown() override
    {
        if (HasFailure())
            for (const QString& line : logs)
                std::cerr << "  log: " << line.toStdString() << "\n";
        if (session)
            test::run(session->close());
        session.reset();
        EXPECT_TRUE(tasks.waitIdle(5s));
        AgentClock::instance().reset();
    }

    std::shared_ptr<WebRtcSession> makeSession()
    {
        // Each callback records into the fixture. Spawned tasks go into tasks, so TearDown and the
        // tests can wait for input injection that runs in the background.
        return std::make_shared<WebRtcSession>(
            engine, [this](bool connected) { connectionChanges.push_back(connected); },
            [this](const QString& kind, const Json& event) { return recordInput(kind, event); },
            [this](const QString& line) { logs << line; },
            [this](QCoro::Task<> task) { tasks.spawn(std::move(task)); });
    }

    // Every event is recorded before any waiting, so a held move already shows in injected. While
    // holdMoves is set, a move waits on it. The local copy keeps that SharedAnswer alive even
    // after the test swaps holdMoves for nullptr.
    QCoro::Task<Json> recordInput(QString kind, Json event)
    {
        injected.emplace_back(kind, event);
        if (kind == u"move" && holdMoves) {
            const std::shared_ptr<SharedAnswer> hold = holdMoves;
            co_await SharedAnswer::wait(hold);
        }
        co_return Json{{"ok", true}};
    }

    // Members of extra overwrite the defaults key by key. For example {"sdp": ""} replaces the sdp
    // text while type and canControl stay.
    static Json offerPayload(Json extra = Json::object())
    {
        Json payload = {{"sdp", "v=0 offer"}, {"type", "offer"}, {"canControl", true}};
        for (const auto& [key, value] : extra.items())
            payload[key] = value;
        return payload;
    }
    // test::run drives the offer coroutine to its end, so each call returns only after the answer
    // is built or the offer has thrown.
    Json offer(Json extra = Json::object()) { return test::run(session->handleOffer(offerPayload(std::move(extra)))); }
    // Returns an empty string when the offer succeeds, else the thrown error's text. This lets a
    // test compare the exact message.
    QString offerFailure(Json extra = Json::object())
    {
        try {
            offer(std::move(extra));
            return {};
        } catch (const std::exception& error) {
            return errorText(error);
        }
    }
    QString switchFailure(int display)
    {
        try {
            test::run(session->switchDisplay(display));
            return {};
        } catch (const std::exception& error) {
            return errorText(error);
        }
    }
    std::shared_ptr<FakePeerConnection> connection() const { return engine->connection(); }
    std::shared_ptr<test::FakeSender> sender() const { return connection()->sender(); }
    bool logged(const QString& line) const { return logs.contains(line); }
    std::vector<QString> injectedKinds() const
    {
        std::vector<QString> kinds;
        for (const auto& [kind, event] : injected)
            kinds.push_back(kind);
        return kinds;
    }

    std::shared_ptr<FakeWebRtcEngine> engine = std::make_shared<FakeWebRtcEngine>();
    BackgroundTasks tasks;
    std::shared_ptr<WebRtcSession> session;
    QStringList logs;
    std::vector<bool> connectionChanges;
    std::vector<std::pair<QString, Json>> injected;
    // When set, every injected move waits until this answer completes. That holds one move in
    // flight so later moves pile up behind it.
    std::shared_ptr<SharedAnswer> holdMoves;
};

} // namespace

TEST_F(WebRtcSessionTest, OfferIsAnsweredWithTheGatheredCandidates)
{
    const Json answer = offer();

    EXPECT_EQ(answer["type"], "webrtc.answer");
    EXPECT_EQ(answer["sdp"]["type"], "answer");
    // The answer sdp is the engine's answer text followed by one "a=" line per gathered candidate,
    // joined with CRLF, in the order they were gathered.
    EXPECT_EQ(answer["sdp"]["sdp"], ("v=0 answer\r\na=" + hostCandidate + "\r\na=" + srflxCandidate).toStdString());
    EXPECT_EQ(answer["display"], 1);
    EXPECT_EQ(answer["displayCount"], 2);
    EXPECT_EQ(answer["iceTransportPolicy"], "all");
    EXPECT_EQ(answer["candidateCount"], 2);
    // candidateTypes lists each distinct type once, in the order first seen.
    EXPECT_EQ(answer["candidateTypes"].dump(), R"(["host","srflx"])");

    // No "iceServers": the one default STUN server.
    EXPECT_EQ(
        connection()->configuration.dump(),
        Json({{"iceServers", {{{"urls", defaultStunUrl().toStdString()}}}}, {"sdpSemantics", "unified-plan"}}).dump());
    EXPECT_EQ(connection()->remote->sdp, u"v=0 offer");
    ASSERT_EQ(engine->mediaRequests.size(), 1u);
    // The chosen source is requested by exact deviceId at 30 fps with no audio.
    EXPECT_EQ(engine->mediaRequests[0].dump(),
              R"({"video":{"deviceId":{"exact":"screen-a"},"mandatory":{"frameRate":30.0}},"audio":false})");
    // The capture's track is sent, at half resolution until the screen size is known.
    EXPECT_EQ(sender()->sent, engine->streams[0]->video[0]);
    ASSERT_FALSE(sender()->applied.empty());
    // This connection has no stats reports, so the size is never read and the divisor stays 2.0.
    // That matches the log line that keeps half resolution.
    EXPECT_EQ(sender()->current.encodings[0].scaleResolutionDownBy, 2.0);
    EXPECT_EQ(sender()->current.degradationPreference, u"maintain-resolution");
    EXPECT_EQ(session->scaleDownBy(), 2.0);

    const QStringList expected = {
        QStringLiteral("offer 수신"),
        QStringLiteral("iceTransportPolicy=all (ICE 서버 1개)"),
        QStringLiteral("peerConnection 생성"),
        QStringLiteral("화면 캡처 시작(display=1, 오디오=없음)"),
        QStringLiteral("화면 소스 2개: #screen-a(Screen 1), #screen-b(Screen 2)"),
        QStringLiteral("선택 모니터 display=1 → idx=0, source #screen-a"),
        QStringLiteral("캡처 결과: 비디오 트랙 1개 · 오디오 트랙 0개"),
        QStringLiteral("화질 설정 적용(8Mbps, 해상도 우선)"),
        QStringLiteral("화면 트랙 추가"),
        QStringLiteral("ICE 후보 수집: host"),
        QStringLiteral("ICE 후보 수집: srflx"),
        QStringLiteral("answer 생성, ICE 후보 대기"),
        QStringLiteral("화면 크기를 못 읽어 1/2 축소 유지"),
        QStringLiteral("answer 전송 (후보 2개: host,srflx)"),
    };
    EXPECT_EQ(logs, expected);
    EXPECT_EQ(connectionChanges, std::vector<bool>{false}); // the close at the start of the offer
}

TEST_F(WebRtcSessionTest, OfferReadsItsMembers)
{
    // The sdp comes as a nested map and the display as the string "2". The second ICE server has
    // no urls of its own kind restriction, so both servers are passed to the connection.
    const Json answer =
        offer({{"sdp", {{"sdp", "v=0 mapped"}, {"type", "offer"}}},
               {"display", "2"},
               {"iceServers", {{{"urls", "stun:127.0.0.1:3478"}}, {{"urls", "turn:127.0.0.1"}, {"username", "u"}}}}});
    EXPECT_EQ(connection()->remote->sdp, u"v=0 mapped");
    EXPECT_EQ(connection()->configuration["iceServers"].size(), 2u);
    EXPECT_TRUE(logged(QStringLiteral("iceTransportPolicy=all (ICE 서버 2개)")));
    EXPECT_EQ(answer["display"], 2);
    EXPECT_EQ(engine->mediaRequests[0]["video"]["deviceId"]["exact"], "screen-b");
    EXPECT_EQ(session->currentDisplay(), 2);

    // An empty sdp string and a nested map without sdp fail with the same message.
    EXPECT_EQ(offerFailure({{"sdp", ""}}), u"Bad state: webrtc offer sdp missing");
    EXPECT_EQ(offerFailure({{"sdp", {{"type", "offer"}}}}), u"Bad state: webrtc offer sdp missing");
}

TEST_F(WebRtcSessionTest, DisplayBeyondTheSourcesSendsTheFirst)
{
    // Display 3 with two sources is echoed back as 3, while the capture falls to index 0, the
    // first source.
    const Json answer = offer({{"display", 3}});
    EXPECT_EQ(answer["display"], 3);
    EXPECT_EQ(answer["displayCount"], 2);
    EXPECT_EQ(engine->mediaRequests[0]["video"]["deviceId"]["exact"], "screen-a");
    EXPECT_TRUE(logged(QStringLiteral("선택 모니터 display=3 → idx=0, source #screen-a")));

    // No source at all: the default screen, and one display.
    engine->sources.clear();
    // With no source listed, the capture asks for any video, and the answer reports one display.
    const Json bare = offer({{"display", 2}});
    EXPECT_EQ(bare["displayCount"], 1);
    EXPECT_EQ(engine->mediaRequests.back().dump(), R"({"video":true,"audio":false})");
    EXPECT_TRUE(logged(QStringLiteral("화면 소스 0개: ")));
}

TEST_F(WebRtcSessionTest, FailingOrSlowSourceFallsBackToTheDefaultScreen)
{
    // A request naming a source carries a video map. The default-screen request has "video": true,
    // so is_object tells the two apart.
    engine->answerMedia = [](const Json& constraints) -> QCoro::Task<MediaStreamPtr> {
        const bool chosen = constraints["video"].is_object();
        if (chosen)
            throw StateError(QStringLiteral("source gone"));
        co_return std::make_shared<FakeStream>();
    };
    offer();
    ASSERT_EQ(engine->mediaRequests.size(), 2u);
    // The second request is the default screen, made after the chosen source threw.
    EXPECT_EQ(engine->mediaRequests[1].dump(), R"({"video":true,"audio":false})");
    EXPECT_TRUE(logged(QStringLiteral(
        "선택 모니터(display=1, #screen-a) 캡처 실패/시간초과: Bad state: source gone → 기본 화면으로 폴백")));
    EXPECT_TRUE(session->captureStream() != nullptr);

    // The chosen source answers after 60 s: the 12 s limit falls back, and the late stream is released.
    engine->mediaRequests.clear();
    engine->streams.clear();
    logs.clear();
    engine->answerMedia = [](const Json& constraints) -> QCoro::Task<MediaStreamPtr> {
        const bool chosen = constraints["video"].is_object();
        // At a delay scale of 0.01 the 60 s sleep lasts 600 ms, while the 12 s limit lasts 120 ms,
        // so the fallback wins.
        if (chosen)
            co_await sleepFor(60s);
        co_return std::make_shared<FakeStream>();
    };
    offer();
    EXPECT_TRUE(
        logged(QStringLiteral("선택 모니터(display=1, #screen-a) 캡처 실패/시간초과: TimeoutException: no answer "
                              "within 12 s → 기본 화면으로 폴백")));
    // The fallback stream is created first. The late stream is appended when its sleep ends and is
    // disposed once, while the fallback in use is never disposed.
    ASSERT_EQ(engine->streams.size(), 1u); // the fallback
    ASSERT_TRUE(test::waitUntil([&] { return engine->streams.size() == 2; }));
    EXPECT_EQ(engine->streams[1]->disposals, 1);
    EXPECT_EQ(engine->streams[0]->disposals, 0);
}

TEST_F(WebRtcSessionTest, CaptureTimeLimits)
{
    // The chosen source fails and the default screen answers after 60 s: its own 12 s limit.
    engine->answerMedia = [](const Json& constraints) -> QCoro::Task<MediaStreamPtr> {
        const bool chosen = constraints["video"].is_object();
        if (chosen)
            throw StateError(QStringLiteral("source gone"));
        // Here the default screen is slow too, so its own 12 s limit ends the offer with an error
        // instead of a second fallback.
        co_await sleepFor(60s);
        co_return std::make_shared<FakeStream>();
    };
    EXPECT_EQ(offerFailure(), u"Bad state: 기본 화면 캡처 시간 초과");
    // The capture that finally arrives is released, not kept running.
    ASSERT_TRUE(test::waitUntil([&] { return engine->streams.size() == 1 && engine->streams[0]->disposals == 1; }));

    // The source list itself hangs: the 30 s limit of the whole capture.
    engine->streams.clear();
    engine->answerMedia = nullptr;
    // A 45 s delay on the source list outlasts the 30 s limit on the whole capture.
    engine->sourcesDelay = 45s;
    EXPECT_EQ(offerFailure(), u"Bad state: 화면 캡처 시간 초과 — 캡처 권한/창 상태를 확인하세요");
    ASSERT_TRUE(test::waitUntil([&] { return engine->streams.size() == 1 && engine->streams[0]->disposals == 1; }));
    // After a failed capture the session keeps no stream.
    EXPECT_EQ(session->captureStream(), nullptr);
}

TEST_F(WebRtcSessionTest, CandidateWaitStopsByItsRules)
{
    struct Case {
        const char* name;
        QStringList candidates;
        int completeAfterChecks;
        int expectedChecks;
    };
    // A server-reflexive or relay candidate ends the wait before any check. A fake set to complete
    // after 3 checks is seen on the fourth. Otherwise the wait gives up after 120 checks, and the
    // offer is still answered with whatever was gathered, even nothing.
    const Case cases[] = {
        {"server-reflexive stops at once", {hostCandidate, srflxCandidate}, -1, 0},
        {"relay stops at once", {relayCandidate}, -1, 0},
        {"gathering complete stops", {hostCandidate}, 3, 4},
        {"nothing usable: 120 waits", {hostCandidate}, -1, 120},
        {"no candidate at all: 120 waits", {}, -1, 120},
    };
    for (const Case& c : cases) {
        // The lambda holds c by reference. This stays valid because offer() runs to its end before
        // the loop moves to the next case.
        engine->prepareConnection = [&c](FakePeerConnection& connection) {
            connection.candidatesOnAnswer = c.candidates;
            connection.completeAfterChecks = c.completeAfterChecks;
        };
        const Json answer = offer();
        EXPECT_EQ(connection()->gatheringChecks, c.expectedChecks) << c.name;
        EXPECT_EQ(answer["candidateCount"], c.candidates.size()) << c.name;
    }
}

TEST_F(WebRtcSessionTest, LateHostCandidatesGetAGracePeriod)
{
    // At this scale the 800 ms grace lasts 160 ms and the first 300 ms size probe 60 ms, which runs
    // during the grace; gathering reads complete at once, so only the grace can tell the two
    // offers apart.
    AgentClock::instance().setDelayScale(0.2);
    // completeAfterChecks 0 makes gathering read complete at once, and the media-source report
    // lets the first size probe succeed. Any difference in time then comes from the grace given to
    // host-only candidates.
    auto offerTime = [&](QStringList candidates) {
        engine->prepareConnection = [candidates](FakePeerConnection& connection) {
            connection.candidatesOnAnswer = candidates;
            connection.completeAfterChecks = 0;
            connection.reports = {videoSource(1920, 1080)};
        };
        QElapsedTimer timer;
        timer.start();
        offer();
        return timer.elapsed();
    };
    // 10 ms of slack below the scaled 160 ms grace absorbs timer rounding.
    EXPECT_GE(offerTime({hostCandidate}), 160 - 10);
    EXPECT_LT(offerTime({}), 160 - 10);
}

TEST_F(WebRtcSessionTest, IceAndConnectionEvents)
{
    offer();
    const auto pc = connection();
    logs.clear();
    // The empty candidate is not counted, while the repeated host line is, so the count goes from
    // 2 to 5. Only a type not seen before is logged, so "?" is the one new line.
    pc->emitCandidate(QString());
    pc->emitCandidate(hostCandidate);
    pc->emitCandidate(QStringLiteral("candidate:9 1 udp 1 10.0.0.9 9 typ host"));
    pc->emitCandidate(QStringLiteral("candidate:9 1 udp 1 10.0.0.9 9"));
    EXPECT_EQ(session->candidateCount(), 5);
    EXPECT_EQ(session->candidateTypes(), (QStringList{"host", "srflx", "?"}));
    EXPECT_EQ(logs, QStringList{QStringLiteral("ICE 후보 수집: ?")});

    logs.clear();
    pc->emitIceState(QStringLiteral("checking"));
    // On ICE failure the session adds a diagnosis naming the types and track count. With a
    // server-reflexive candidate present, it blames the connection rather than the missing path.
    pc->emitIceState(QStringLiteral("failed"));
    EXPECT_EQ(logs, (QStringList{QStringLiteral("ICE 상태: checking"), QStringLiteral("ICE 상태: failed"),
                                 QStringLiteral("원격 연결 실패 — 후보 host,srflx,? · 화면 트랙 1개 · 경로는 잡혔으나 "
                                                "연결 실패(방화벽이 UDP 를 막는지 확인)")}));

    connectionChanges.clear();
    logs.clear();
    // "connecting" reports nothing. "connected" reports true and starts the statistics log, and
    // "disconnected" leaves it running. "failed" reports false and stops it.
    pc->emitConnectionState(QStringLiteral("connecting"));
    EXPECT_TRUE(connectionChanges.empty());
    pc->emitConnectionState(QStringLiteral("connected"));
    EXPECT_EQ(connectionChanges, std::vector<bool>{true});
    EXPECT_TRUE(session->statsLogRunning());
    pc->emitConnectionState(QStringLiteral("disconnected"));
    EXPECT_TRUE(session->statsLogRunning());
    pc->emitConnectionState(QStringLiteral("failed"));
    EXPECT_EQ(connectionChanges, (std::vector<bool>{true, false}));
    EXPECT_FALSE(session->statsLogRunning());
    EXPECT_EQ(logs.first(), u"연결 상태: connecting");

    // Only host candidates (or none): the cause is the missing outside path.
    engine->prepareConnection = [](FakePeerConnection& connection) { connection.completeAfterChecks = 0; };
    offer();
    logs.clear();
    connection()->emitIceState(QStringLiteral("failed"));
    EXPECT_EQ(logs.last(),
              u"원격 연결 실패 — 후보 없음 · 화면 트랙 1개 · 외부 경로(STUN/TURN) 후보가 없음 — UDP 3478 / "
              u"TCP 5349 차단 의심");
    // Events of a connection the session has let go of change nothing.
    connectionChanges.clear();
    // pc is the connection from before the second offer.
    pc->emitConnectionState(QStringLiteral("connected"));
    EXPECT_TRUE(connectionChanges.empty());
}

TEST_F(WebRtcSessionTest, DataChannelInput)
{
    offer();
    // A channel opened by the remote side is adopted as the session's data channel.
    const auto channel = connection()->openDataChannel();
    EXPECT_EQ(session->dataChannel(), channel);
    channel->receive(R"({"t":"click","kind":"move","x":10,"y":20,"button":"left"})");
    channel->receive(R"({"kind":"key","key":"a"})");
    // A binary frame is dropped. Of the six messages, only the click and the first text key are
    // injected.
    channel->receive(R"({"kind":"key","key":"b"})", true); // binary
    channel->receive("not json");
    channel->receive(R"({"x":1})");
    channel->receive(R"([1,2])");
    ASSERT_TRUE(test::waitUntil([&] { return injected.size() >= 2; }));
    // waitIdle after waitUntil gives any late injection time to land, so the exact count of 2 also
    // proves that nothing else came.
    tasks.waitIdle(1s);
    ASSERT_EQ(injected.size(), 2u);
    EXPECT_EQ(injected[0].first, u"click");
    EXPECT_EQ(injected[0].second.dump(), R"({"x":10,"y":20,"button":"left"})");
    EXPECT_EQ(injected[1].first, u"key");

    // Without control the video flows but input is ignored.
    offer({{"canControl", false}});
    const auto watchOnly = connection()->openDataChannel();
    injected.clear();
    watchOnly->receive(R"({"t":"click","x":1})");
    watchOnly->receive(R"({"t":"move","x":1})");
    tasks.waitIdle(1s);
    EXPECT_TRUE(injected.empty());
    EXPECT_FALSE(session->canControl());
    EXPECT_TRUE(session->captureStream() != nullptr);
}

TEST_F(WebRtcSessionTest, MovesCollapseWhileOneIsInjected)
{
    offer();
    const auto channel = connection()->openDataChannel();
    // holdMoves is set before the first move so that move stays in flight.
    holdMoves = std::make_shared<SharedAnswer>();
    channel->receive(R"({"t":"move","x":0,"y":0})");
    // recordInput records before it waits, so the first move shows at once while it is still held.
    ASSERT_EQ(injected.size(), 1u); // started at once
    EXPECT_TRUE(session->drainingMoves());
    for (int i = 1; i <= 10; ++i)
        channel->receive(QByteArray(R"({"t":"move","x":)") + QByteArray::number(i) + R"(,"y":)" +
                         QByteArray::number(i * 2) + "}");
    // Other events do not wait for the move.
    channel->receive(R"({"t":"click","x":3,"y":3})");
    // The ten moves behind the held one are not injected yet, while the click passes straight
    // through.
    EXPECT_EQ(injectedKinds(), (std::vector<QString>{"move", "click"}));

    const auto hold = std::exchange(holdMoves, nullptr);
    // Releasing the hold lets the session inject only the newest waiting move, x=10 y=20, and then
    // leave nothing pending.
    hold->complete(true);
    ASSERT_TRUE(test::waitUntil([&] { return !session->drainingMoves(); }));
    tasks.waitIdle(1s);
    ASSERT_EQ(injectedKinds(), (std::vector<QString>{"move", "click", "move"}));
    EXPECT_EQ(injected[2].second.dump(), R"({"x":10,"y":20})");
    EXPECT_FALSE(session->pendingMove().has_value());
}

TEST_F(WebRtcSessionTest, EncoderFitsTheCapturedSize)
{
    struct Case {
        int width, height;
        const char* line;
        double divisor;
    };
    // 5120/3840 ≈ 1.333 prints as 1/1.33, and 3840 gives exactly 1/1.00.
    const Case cases[] = {{5120, 2880, "화면 5120x2880 → 인코더 배율 1/1.33", 5120.0 / 3840},
                          {3840, 2160, "화면 3840x2160 → 인코더 배율 1/1.00", 1.0}};
    for (const Case& c : cases) {
        engine->prepareConnection = [&c](FakePeerConnection& connection) {
            connection.candidatesOnAnswer = {srflxCandidate};
            // The first read has no size yet: a miss, and the next probe finds it.
            connection.statsSequence.push_back({});
            connection.reports = {videoSource(c.width, c.height)};
        };
        offer();
        EXPECT_TRUE(logged(QString::fromUtf8(c.line))) << c.line;
        EXPECT_DOUBLE_EQ(session->scaleDownBy(), c.divisor);
        EXPECT_DOUBLE_EQ(sender()->current.encodings[0].scaleResolutionDownBy, c.divisor);
        // One read comes back empty and the second finds the size, so the connection saw exactly
        // two reads.
        EXPECT_EQ(connection()->statsReads, 2);
    }

    // Three misses keep half resolution.
    engine->prepareConnection = [](FakePeerConnection& connection) { connection.statsFail = true; };
    logs.clear();
    offer();
    EXPECT_EQ(connection()->statsReads, 3);
    EXPECT_TRUE(logged(QStringLiteral("화면 크기를 못 읽어 1/2 축소 유지")));
    EXPECT_EQ(sender()->current.encodings[0].scaleResolutionDownBy, 2.0);
}

TEST_F(WebRtcSessionTest, RefusedEncoderSettingsAreLoggedAndIgnored)
{
    // Failing sender parameters are logged and skipped, and the offer is still answered.
    engine->prepareConnection = [](FakePeerConnection& connection) {
        connection.sendersFail = true;
        connection.candidatesOnAnswer = {srflxCandidate};
    };
    const Json answer = offer();
    EXPECT_EQ(answer["type"], "webrtc.answer");
    EXPECT_TRUE(logged(QStringLiteral("화질 설정 실패(무시): parameters failed")));
}

TEST_F(WebRtcSessionTest, StatisticsLineAndRecoveryWhenNoFramesAreEncoded)
{
    engine->prepareConnection = [](FakePeerConnection& connection) {
        connection.candidatesOnAnswer = {srflxCandidate};
        connection.reports = {videoSource(1920, 1080)};
    };
    offer();
    const auto pc = connection();
    // The 1920x1080 source is read during the offer, so the divisor is 1.0 before any statistics
    // tick.
    EXPECT_EQ(session->scaleDownBy(), 1.0);

    // A healthy connection logs one line per period.
    pc->reports = {outbound(150),
                   Json{{"type", "candidate-pair"}, {"nominated", true}, {"currentRoundTripTime", 0.02}}};
    logs.clear();
    pc->emitConnectionState(QStringLiteral("connected"));
    // 0.02 s prints as 20ms. Without a remote-inbound report the line has no loss piece.
    ASSERT_TRUE(
        test::waitUntil([&] { return logged(QStringLiteral("송신 30.0fps · 1920x1080 · 제한=none · RTT 20ms")); }));

    // No frame encoded on consecutive ticks: first half resolution, then a new capture, then nothing more.
    pc->reports = {outbound(0)};
    const size_t requestsBefore = engine->mediaRequests.size();
    // Step one halves the divisor. Step two captures again, replaces the sent track once and
    // disposes the old capture.
    ASSERT_TRUE(test::waitUntil(
        [&] { return session->recoveryStepsTaken() == 2 && engine->mediaRequests.size() > requestsBefore; }));
    tasks.waitIdle(1s);
    const int stepOne = static_cast<int>(logs.indexOf(QStringLiteral("프레임 없음 — 인코더 배율을 1/2 로 낮춤")));
    const int stepTwo = static_cast<int>(logs.indexOf(QStringLiteral("프레임 없음 — 화면 다시 캡처")));
    ASSERT_GE(stepOne, 0);
    EXPECT_GT(stepTwo, stepOne);
    EXPECT_EQ(session->scaleDownBy(), 2.0);
    EXPECT_EQ(sender()->replacements, 1);
    EXPECT_EQ(sender()->sent, engine->streams.back()->video[0]);
    EXPECT_EQ(engine->streams.front()->disposals, 1); // the old capture is released

    // Three more reads with no further step or request show that recovery stops after its two
    // steps.
    const int readsAfterSteps = pc->statsReads;
    ASSERT_TRUE(test::waitUntil([&] { return pc->statsReads >= readsAfterSteps + 3; }));
    EXPECT_EQ(session->recoveryStepsTaken(), 2);
    EXPECT_EQ(engine->mediaRequests.size(), requestsBefore + 1);

    // The connection comes up again: the count starts over (step 1 has nothing to do at 1/2).
    logs.clear();
    pc->emitConnectionState(QStringLiteral("connected"));
    // A second extra capture request shows the count restarted after reconnecting.
    ASSERT_TRUE(test::waitUntil([&] { return engine->mediaRequests.size() == requestsBefore + 2; }));
    EXPECT_FALSE(logged(QStringLiteral("프레임 없음 — 인코더 배율을 1/2 로 낮춤")));
    EXPECT_TRUE(logged(QStringLiteral("프레임 없음 — 화면 다시 캡처")));
}

TEST_F(WebRtcSessionTest, SwitchDisplay)
{
    // Before any offer, a switch fails with the no-active-session error.
    EXPECT_EQ(switchFailure(2), u"Bad state: 활성 WebRTC 세션이 없습니다");

    engine->prepareConnection = [](FakePeerConnection& connection) {
        connection.candidatesOnAnswer = {srflxCandidate};
        connection.reports = {videoSource(1920, 1080)};
    };
    offer();
    const auto first = engine->streams.back();
    logs.clear();
    // Switching to the display already shown does nothing: there is no log line and no new
    // capture.
    test::run(session->switchDisplay(1));
    EXPECT_TRUE(logs.isEmpty());
    EXPECT_EQ(engine->mediaRequests.size(), 1u);

    test::run(session->switchDisplay(2));
    EXPECT_EQ(session->currentDisplay(), 2);
    EXPECT_EQ(engine->mediaRequests.back()["video"]["deviceId"]["exact"], "screen-b");
    EXPECT_EQ(sender()->sent, engine->streams.back()->video[0]);
    // The old capture's track is stopped once and its stream disposed, after the new track
    // replaced it on the sender.
    EXPECT_EQ(first->firstVideo()->stops, 1);
    EXPECT_EQ(first->disposals, 1);
    EXPECT_EQ(logs.first(), u"모니터 전환 → display=2 (트랙 교체)");
    EXPECT_EQ(logs.last(), u"모니터 전환 완료 → display=2");
    EXPECT_TRUE(logged(QStringLiteral("화면 1920x1080 → 인코더 배율 1/1.00")));
    // Half resolution again until the new size was read.
    EXPECT_EQ(sender()->applied[sender()->applied.size() - 2].encodings[0].scaleResolutionDownBy, 2.0);

    // A capture without video fails and is released.
    engine->answerMedia = [](const Json&) -> QCoro::Task<MediaStreamPtr> {
        // A stream with its video list cleared makes the switch fail. That stream is still
        // released, and the display stays 2.
        auto empty = std::make_shared<FakeStream>();
        empty->video.clear();
        co_return empty;
    };
    EXPECT_EQ(switchFailure(1), u"Bad state: 화면 캡처 실패");
    EXPECT_EQ(engine->streams.back()->disposals, 1);
    EXPECT_EQ(session->currentDisplay(), 2);

    // Slower than 20 s: a time-out.
    engine->answerMedia = test::slowMedia(60s);
    EXPECT_TRUE(switchFailure(1).startsWith(u"TimeoutException: "));
    EXPECT_EQ(session->currentDisplay(), 2);
}

TEST_F(WebRtcSessionTest, CloseNeverFails)
{
    offer();
    const auto pc = connection();
    const auto channel = pc->openDataChannel();
    pc->emitConnectionState(QStringLiteral("connected"));
    const auto stream = engine->streams.back();
    const auto track = stream->firstVideo();
    // Every part is set to throw, yet close must still finish and clear each piece of state.
    pc->failing = true;
    pc->sender()->failing = true;
    channel->failing = true;
    stream->failing = true;
    track->failing = true;
    connectionChanges.clear();

    test::run(session->close());
    // Closing a connected session reports the disconnect exactly once.
    EXPECT_EQ(connectionChanges, std::vector<bool>{false});
    EXPECT_EQ(pc->closes, 1);
    EXPECT_EQ(channel->closes, 1);
    EXPECT_EQ(stream->disposals, 1);
    EXPECT_FALSE(session->hasPeerConnection());
    EXPECT_EQ(session->captureStream(), nullptr);
    EXPECT_EQ(session->videoSender(), nullptr);
    EXPECT_FALSE(session->statsLogRunning());
    EXPECT_FALSE(session->canControl());
    // Closing twice is as harmless.
    test::run(session->close());
    // The second close finds no connection left, so the count stays 1.
    EXPECT_EQ(pc->closes, 1);
}

TEST_F(WebRtcSessionTest, CloseDuringAnOfferEndsIt)
{
    // The 5 s capture lasts 50 ms at this scale, long enough to close the session while the offer
    // waits on it.
    engine->answerMedia = test::slowMedia(5s);
    QCoro::Task<Json> pending = session->handleOffer(offerPayload());
    // Waiting for the capture request makes the close land in the middle of the offer.
    ASSERT_TRUE(test::waitUntil([&] { return !engine->mediaRequests.empty(); }));
    test::run(session->close());
    try {
        test::run(std::move(pending));
        ADD_FAILURE() << "the offer went on after close";
    } catch (const std::exception& error) {
        EXPECT_EQ(errorText(error), u"Bad state: 활성 WebRTC 세션이 없습니다");
    }
    ASSERT_EQ(engine->streams.size(), 1u);
    // The slow stream arrives after the close and is disposed rather than kept.
    EXPECT_EQ(engine->streams[0]->disposals, 1);
    EXPECT_FALSE(session->hasPeerConnection());
    EXPECT_EQ(session->captureStream(), nullptr);
}

TEST_F(WebRtcSessionTest, ARefusedOfferReleasesWhatItSetUp)
{
    // A failing connection makes addTrack throw. That error's text reaches the caller as it is.
    engine->prepareConnection = [](FakePeerConnection& connection) { connection.failing = true; };
    EXPECT_EQ(offerFailure(), u"addTrack failed");
    // The refused offer closes its own connection once and disposes the capture it started.
    EXPECT_EQ(connection()->closes, 1);
    ASSERT_EQ(engine->streams.size(), 1u);
    EXPECT_EQ(engine->streams[0]->disposals, 1);
    EXPECT_FALSE(session->hasPeerConnection());
    EXPECT_EQ(session->captureStream(), nullptr);
    // Nothing is left that a display switch could pretend to drive.
    EXPECT_EQ(switchFailure(2), u"Bad state: 활성 WebRTC 세션이 없습니다");
}
