// The WebRTC signalling commands through the agent's dispatcher, with a scripted host and a
// scripted WebRTC engine: the gates of a first offer, a repeated offer, display switching, bye,
// input from the data channel, and the ways a session ends.
#include "base/clock.h"
#include "base/errors.h"
#include "app/remote_agent.h"
#include "commands/dispatcher.h"
#include "fake_webrtc_engine.h"
#include "l10n/i18n.h"
#include "remote/control_gate.h"
#include "scripted_host.h"
#include "test_support.h"
#include "webrtc/webrtc_session.h"

#include <gtest/gtest.h>

using namespace lumivo;
using lumivo::test::FakePeerConnection;
using lumivo::test::FakeWebRtcEngine;
using lumivo::test::ScriptedHost;
using lumivo::test::TempHome;

namespace {

const Json kOffer = {{"sdp", "v=0 offer"}, {"canControl", true}, {"requesterName", "관제실"}};

class WebRtcCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        I18n::instance().setLang(AppLang::ko);
        AgentClock::instance().setDelayScale(0.01);
        home.writeConfig(R"({"CMS_AGENT_UPDATE_MANIFEST_URL":"","CMS_AGENT_CONSENT_REQUIRED":"1"})");
        host.on("wakeScreen", Json{{"locked", false}});
        host.on("input", Json{{"ok", true}});
        channel.setHostHandler(&host);
        agent = std::make_unique<RemoteAgent>(channel);
        agent->reloadConfig();
    }
    void TearDown() override
    {
        agent.reset();
        AgentClock::instance().reset();
    }

    // Gives the agent an engine whose connections hand out a server-reflexive candidate at once.
    FakeWebRtcEngine& installEngine()
    {
        auto fake = std::make_unique<FakeWebRtcEngine>();
        fake->prepareConnection = [](FakePeerConnection& connection) {
            connection.candidatesOnAnswer = {
                QStringLiteral("candidate:2 1 udp 1686052607 203.0.113.7 54321 typ srflx raddr 10.0.0.2 rport 1")};
        };
        FakeWebRtcEngine& engine = *fake;
        agent->setWebRtcEngine(std::move(fake));
        return engine;
    }

    QCoro::Task<Json> command(const QString& type, const Json& payload)
    {
        return agent->dispatcher().executeCommand(type, payload);
    }
    Json run(const QString& type, const Json& payload = Json::object()) { return test::run(command(type, payload)); }
    QString failure(QCoro::Task<Json> task)
    {
        try {
            test::run(std::move(task));
            return {};
        } catch (const std::exception& error) {
            return errorText(error);
        }
    }
    // Runs a first offer, answering the site's prompt with `allow`.
    QString offerAnswering(bool allow)
    {
        QCoro::Task<Json> offer = command(QStringLiteral("webrtc.offer"), kOffer);
        if (!test::waitUntil([&] { return agent->gate().consentPromptOpen(); }))
            return QStringLiteral("no prompt");
        EXPECT_EQ(agent->gate().consentRequester(), u"관제실");
        agent->gate().respondConsent(allow);
        return failure(std::move(offer));
    }
    bool inHistory(const QString& message) const
    {
        for (const auto& entry : agent->history())
            if (entry.message == message)
                return true;
        return false;
    }

    TempHome home;
    ScriptedHost host;
    SystemChannel channel;
    std::unique_ptr<RemoteAgent> agent;
};

} // namespace

TEST_F(WebRtcCommandsTest, FirstOfferPassesTheGatesBeforeAnythingElse)
{
    // Refused at the site: the offer fails with the site's refusal and no session is made.
    EXPECT_EQ(offerAnswering(false), controlRefusedText());
    EXPECT_EQ(agent->rtcSession(), nullptr);

    // Allowed, but this build has no engine: a clear failure instead of a crash.
    EXPECT_EQ(offerAnswering(true), u"Bad state: webrtc engine unavailable in this build");
    EXPECT_EQ(agent->rtcSession(), nullptr);
}

TEST_F(WebRtcCommandsTest, SecondOfferSkipsConsentAndReplacesTheSession)
{
    FakeWebRtcEngine& engine = installEngine();
    QCoro::Task<Json> first = command(QStringLiteral("webrtc.offer"), kOffer);
    ASSERT_TRUE(test::waitUntil([&] { return agent->gate().consentPromptOpen(); }));
    agent->gate().respondConsent(true);
    const Json answer = test::run(std::move(first));
    EXPECT_EQ(answer["type"], "webrtc.answer");
    EXPECT_EQ(answer["candidateTypes"].dump(), R"(["srflx"])");
    EXPECT_EQ(answer["screenLocked"], false);
    ASSERT_NE(agent->rtcSession(), nullptr);
    EXPECT_TRUE(inHistory(QStringLiteral("WebRTC: offer 수신")));
    EXPECT_TRUE(inHistory(QStringLiteral("WebRTC: answer 전송 (후보 1개: srflx)")));

    // The connection comes up: control counts as active while it lasts.
    const auto firstConnection = engine.connection();
    firstConnection->emitConnectionState(QStringLiteral("connected"));
    EXPECT_TRUE(agent->gate().rtcConnected());
    EXPECT_TRUE(agent->gate().controlActive());

    // The controller retries: no prompt, the old session is closed and a new one answers.
    const auto firstSession = agent->rtcSession();
    const Json again = run(QStringLiteral("webrtc.offer"), kOffer);
    EXPECT_EQ(again["type"], "webrtc.answer");
    EXPECT_TRUE(inHistory(QStringLiteral("WebRTC: offer 재수신 — 기존 세션 닫고 새로 만듦(컨트롤러 재시도)")));
    EXPECT_NE(agent->rtcSession(), firstSession);
    EXPECT_EQ(firstConnection->closes, 1);
    EXPECT_EQ(engine.connections.size(), 2u);
    EXPECT_FALSE(agent->gate().rtcConnected());
    EXPECT_FALSE(agent->gate().consentPromptOpen());
}

// The gates are skipped only for a controller whose session is connected and still in control: a
// session that failed, or one whose offer never got as far as a connection, lets nobody in after it.
TEST_F(WebRtcCommandsTest, AfterAFailedSessionTheNextOfferIsGatedLikeAFirstOne)
{
    // The site code shows the gate plainly: it has no window in which a recent answer still counts.
    home.writeConfig(R"({"CMS_AGENT_UPDATE_MANIFEST_URL":"","CMS_AGENT_CODE_REQUIRED":"1"})");
    agent->reloadConfig();
    FakeWebRtcEngine& engine = installEngine();

    // First controller: the site reads the code out.
    EXPECT_EQ(failure(command(QStringLiteral("webrtc.offer"), kOffer)), u"code_required");
    Json withCode = kOffer;
    withCode["siteCode"] = agent->gate().codePromptCode().toStdString();
    EXPECT_EQ(run(QStringLiteral("webrtc.offer"), withCode)["type"], "webrtc.answer");

    // Connected and in control: the same controller renews its session without the gates.
    engine.connection()->emitConnectionState(QStringLiteral("connected"));
    EXPECT_EQ(run(QStringLiteral("webrtc.offer"), kOffer)["type"], "webrtc.answer");
    EXPECT_FALSE(agent->gate().codePending());

    // That session never connects and then fails: the next offer meets the gates again.
    engine.connection()->emitConnectionState(QStringLiteral("failed"));
    ASSERT_NE(agent->rtcSession(), nullptr) << "the failed session is still stored";
    EXPECT_FALSE(agent->gate().rtcConnected());
    EXPECT_EQ(failure(command(QStringLiteral("webrtc.offer"), kOffer)), u"code_required");
    EXPECT_TRUE(agent->gate().codePending());

    // An offer that fails on its own (no SDP) after passing the gates leaves a session that never
    // connected: it opens nothing for the next one either.
    Json noSdp = kOffer;
    noSdp.erase("sdp");
    noSdp["siteCode"] = agent->gate().codePromptCode().toStdString();
    EXPECT_EQ(failure(command(QStringLiteral("webrtc.offer"), noSdp)), u"Bad state: webrtc offer sdp missing");
    ASSERT_NE(agent->rtcSession(), nullptr);
    EXPECT_EQ(failure(command(QStringLiteral("webrtc.offer"), kOffer)), u"code_required");
    EXPECT_EQ(engine.connections.size(), 2u);
}

TEST_F(WebRtcCommandsTest, DisplayAndBye)
{
    EXPECT_EQ(failure(command(QStringLiteral("webrtc.display"), {{"display", 2}})),
              u"Bad state: 활성 WebRTC 세션이 없습니다");
    EXPECT_EQ(run(QStringLiteral("webrtc.bye")).dump(), R"({"ok":true})");
    EXPECT_TRUE(inHistory(QStringLiteral("WebRTC: bye 수신 — 컨트롤러가 세션 종료 요청")));

    FakeWebRtcEngine& engine = installEngine();
    EXPECT_EQ(offerAnswering(true), QString());
    EXPECT_EQ(run(QStringLiteral("webrtc.display"), {{"display", 1}}).dump(),
              R"({"ok":true,"display":1,"displayCount":2})");
    EXPECT_EQ(engine.mediaRequests.size(), 1u);
    EXPECT_EQ(run(QStringLiteral("webrtc.display"), {{"display", "2"}}).dump(),
              R"({"ok":true,"display":2,"displayCount":2})");
    EXPECT_EQ(engine.mediaRequests.back()["video"]["deviceId"]["exact"], "screen-b");
    EXPECT_TRUE(inHistory(QStringLiteral("WebRTC: 모니터 전환 완료 → display=2")));
    // Not an integer: display 1.
    EXPECT_EQ(run(QStringLiteral("webrtc.display"), {{"display", "main"}})["display"], 1);

    engine.connection()->emitConnectionState(QStringLiteral("connected"));
    ASSERT_TRUE(agent->gate().rtcConnected());
    EXPECT_EQ(run(QStringLiteral("webrtc.bye")).dump(), R"({"ok":true})");
    EXPECT_FALSE(agent->gate().rtcConnected());
    EXPECT_EQ(agent->rtcSession(), nullptr);
    EXPECT_EQ(engine.connection()->closes, 1);
}

TEST_F(WebRtcCommandsTest, DataChannelInputReachesTheHost)
{
    FakeWebRtcEngine& engine = installEngine();
    EXPECT_EQ(offerAnswering(true), QString());
    const auto channel = engine.connection()->openDataChannel();
    channel->receive(R"({"t":"click","x":100,"y":50,"button":"left"})");
    ASSERT_TRUE(test::waitUntil([&] { return !host.calls.isEmpty() && host.calls.last().first == u"input"; }));
    EXPECT_EQ(host.calls.last().second.dump(), R"({"kind":"click","x":100,"y":50,"button":"left"})");
}

TEST_F(WebRtcCommandsTest, SiteEndOfControlAndExitCloseTheSession)
{
    FakeWebRtcEngine& engine = installEngine();
    EXPECT_EQ(offerAnswering(true), QString());
    const auto connection = engine.connection();
    connection->emitConnectionState(QStringLiteral("connected"));

    agent->gate().endRemoteSession();
    EXPECT_EQ(agent->rtcSession(), nullptr);
    EXPECT_FALSE(agent->gate().rtcConnected());
    EXPECT_TRUE(inHistory(QStringLiteral("WebRTC: 접속 종료 — 영상 세션을 닫아 컨트롤러 연결을 끊음")));
    ASSERT_TRUE(test::waitUntil([&] { return connection->closes == 1; }));

    // A session still open when the agent goes is closed with it.
    // The ended state lapses 9 s after the last activity.
    AgentClock::instance().advance(std::chrono::seconds(10));
    ASSERT_TRUE(test::waitUntil([&] { return !agent->gate().controlEnded(); }));
    EXPECT_EQ(offerAnswering(true), QString());
    const auto last = engine.connection();
    const auto capture = engine.streams.back();
    agent.reset();
    EXPECT_EQ(last->closes, 1);
    EXPECT_EQ(capture->disposals, 1);
}
