// The control gate against a recording agent context. Time moves through AgentClock: the tests
// advance "now" by whole product seconds and run the gate's 1-second timers at a tiny scale.
#include "base/agent_context.h"
#include "base/clock.h"
#include "base/errors.h"
#include "l10n/i18n.h"
#include "remote/control_gate.h"
#include "recording_agent.h"
#include "test_support.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace lumivo;
using namespace std::chrono_literals;
using lumivo::test::RecordingAgent;

namespace {


// Fixture holding one ControlGate over a RecordingAgent, whose record drives the consent and
// site-code switches. The gate's online callback reads the `online` member, so a test can flip
// connectivity without rebuilding the gate.
class ControlGateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The expected prompt and history strings are Korean, so the language is fixed here and
        // restored in TearDown from savedLang.
        I18n::instance().setLang(AppLang::ko);
        // Every 1-second tick of the gate runs every 5 ms; "now" moves only by advance().
        AgentClock::instance().setDelayScale(0.005);
        // Default state: consent required, site code not required.
        configure(true, false);
    }

    void TearDown() override
    {
        // The hook is cleared first so that a lambda capturing a test body's locals, such as
        // sawEnded, is not called once those locals are gone.
        agent.onNotify = nullptr;
        gate.close();
        // Requests still waiting on a prompt finish with the refusal before the gate goes away.
        EXPECT_TRUE(test::waitUntil([&] { return !gate.consentPending(); }, 2s));
        // Undoes the delay scale set in SetUp and the time the test advanced, so the next test
        // starts from a fresh clock.
        AgentClock::instance().reset();
        I18n::instance().setLang(savedLang);
    }

    void configure(bool consent, bool code)
    {
        // emplace() replaces any earlier record with a default one before the switches are set, so
        // configure() also works after record.reset().
        agent.record.emplace();
        agent.record->consentRequired = consent;
        agent.record->codeRequired = code;
    }

    static void advance(std::chrono::milliseconds by) { AgentClock::instance().advance(by); }

    // Lets at least `ticks` timer ticks run (each of them notifies).
    bool letTicksRun(int ticks)
    {
        // Counts notifications rather than time, because each tick notifies. The target is fixed
        // before waiting, so notifications already seen do not count.
        const int target = agent.notifications + ticks;
        return test::waitUntil([&] { return agent.notifications >= target; }, 2s);
    }

    // The failure text of a site-code check, or the empty text when it passes.
    QString siteCodeFailure(const Json& payload)
    {
        // Runs the check to completion and turns a TextError into its text, so tests compare codes
        // like code_required as plain strings. Any other exception still fails the test.
        try {
            test::run(gate.ensureSiteCodeAllowed(payload));
            return {};
        } catch (const TextError& error) {
            return error.text();
        }
    }

    QString gateFailure(const QString& requester, const QString& label)
    {
        try {
            test::run(gate.gateControl(requester, label));
            return {};
        } catch (const TextError& error) {
            return error.text();
        }
    }

    // Opens a prompt through the dispatcher's sequence and answers it.
    void allowControl(const QString& requester, const QString& label)
    {
        // The request is created before answering so that the prompt is open. It only resolves
        // after respondConsent, which is why the answer comes before run.
        auto request = gate.gateControl(requester, label);
        ASSERT_TRUE(gate.consentPromptOpen());
        gate.respondConsent(true);
        test::run(std::move(request));
    }

    // Initialised before SetUp switches the language, so it holds the language from before the
    // test.
    AppLang savedLang = I18n::instance().lang();
    RecordingAgent agent;
    bool online = true;
    // Declared after agent, so the agent already exists when the gate is built and outlives it.
    // The lambda reads online at each call.
    ControlGate gate{agent, [this] { return online; }};
};

// Anchored pattern for exactly six ASCII digits, used to check generated site codes.
const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));

// --- consent

TEST_F(ControlGateTest, ConsentOffOrNoConfigurationAllowsWithoutPromptOrHistory)
{
    // Both the consent switch being off and a missing record must allow at once, with no prompt,
    // banner or history entry.
    for (const bool haveConfig : {true, false}) {
        SCOPED_TRACE(haveConfig ? "consent off" : "no configuration");
        if (haveConfig)
            configure(false, false);
        else
            agent.record.reset();
        EXPECT_TRUE(test::run(gate.ensureControlAllowed(QStringLiteral("운영자"))));
        EXPECT_FALSE(gate.consentPromptOpen());
        EXPECT_FALSE(gate.bannerNotice().has_value());
        EXPECT_TRUE(agent.entries.isEmpty());
    }
}

TEST_F(ControlGateTest, ConcurrentRequestsShareOnePromptAndItsAnswer)
{
    struct Case {
        bool answer;
        QString history;
        QString level;
    };
    // The history entry names only the first requester. A refusal is logged at warn level and also
    // ends control.
    const Case cases[] = {
        {true, QStringLiteral("원격제어 허용됨 (요청자: 운영자A)"), level::ok},
        {false, QStringLiteral("원격제어 거부됨 (요청자: 운영자A)"), level::warn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // A fresh gate per case keeps the grant or ended state of the previous answer from
        // carrying over. Entries are cleared for the same reason.
        ControlGate fresh(agent, [] { return true; });
        agent.entries.clear();

        auto first = fresh.ensureControlAllowed(QStringLiteral("운영자A"));
        // The second request arrives while the first prompt is open and joins it rather than
        // opening another, so the prompt keeps the first requester.
        auto second = fresh.ensureControlAllowed(QStringLiteral("운영자B"));
        ASSERT_TRUE(fresh.consentPromptOpen());
        EXPECT_EQ(fresh.consentRequester(), u"운영자A");
        EXPECT_EQ(fresh.bannerNotice(), QStringLiteral("원격제어 요청: 운영자A"));
        EXPECT_TRUE(fresh.bannerNoticeActive());
        // Nothing is logged until the prompt is answered.
        EXPECT_TRUE(agent.entries.isEmpty());

        fresh.respondConsent(c.answer);
        fresh.respondConsent(!c.answer); // a late second answer (the timeout racing a button) is ignored
        EXPECT_FALSE(fresh.consentPromptOpen());
        EXPECT_EQ(test::run(std::move(first)), c.answer);
        EXPECT_EQ(test::run(std::move(second)), c.answer);

        ASSERT_EQ(agent.entries.size(), 1);
        EXPECT_EQ(agent.entries.first().message, c.history);
        EXPECT_EQ(agent.entries.first().level, c.level);
        EXPECT_EQ(fresh.consentGranted(), c.answer);
        EXPECT_EQ(fresh.controlEnded(), !c.answer);
        EXPECT_FALSE(fresh.consentPending());
        // Once answered, the requester falls back to the default name and the countdown to 0.
        EXPECT_EQ(fresh.consentRequester(), u"원격 사용자");
        EXPECT_EQ(fresh.consentRemainingSeconds(), 0);
    }
}

TEST_F(ControlGateTest, PromptShowsTheTrimmedNameOrTheDefaultName)
{
    // Surrounding spaces are trimmed. Whitespace-only and null names both show the default name.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("  관리자  "), QStringLiteral("관리자")},
        {QStringLiteral("   "), QStringLiteral("원격 사용자")},
        {QString(), QStringLiteral("원격 사용자")},
    };
    for (const auto& [requester, shown] : cases) {
        SCOPED_TRACE(requester.toStdString());
        ControlGate fresh(agent, [] { return true; });
        auto request = fresh.ensureControlAllowed(requester);
        EXPECT_EQ(fresh.consentRequester(), shown);
        EXPECT_EQ(fresh.bannerNotice(), QStringLiteral("원격제어 요청: ") + shown);
        fresh.respondConsent(true);
        EXPECT_TRUE(test::run(std::move(request)));
    }
    // The history names the requester as it was asked for, without one when it was empty.
    EXPECT_EQ(agent.messages().last(), u"원격제어 허용됨");
}

TEST_F(ControlGateTest, UnansweredPromptRefusesAfterSixtySecondsAndEndsControlUntilTheNextTick)
{
    auto request = gate.ensureControlAllowed(QStringLiteral("운영자"));
    ASSERT_TRUE(gate.consentPromptOpen());
    // A range of 59 to 60 accepts either whole-second reading right after the prompt opens.
    EXPECT_GE(gate.consentRemainingSeconds(), 59);
    EXPECT_LE(gate.consentRemainingSeconds(), 60);

    // 59 s of clock time plus a few ticks leaves the prompt open with at most 1 s left.
    advance(59s);
    ASSERT_TRUE(letTicksRun(3));
    EXPECT_TRUE(gate.consentPromptOpen());
    EXPECT_LE(gate.consentRemainingSeconds(), 1);

    bool sawEnded = false;
    // Records whether controlEnded was true at any notification, because the ticker may release
    // the ended state before the test looks.
    agent.onNotify = [&] { sawEnded = sawEnded || gate.controlEnded(); };
    // Two more seconds puts the clock 61 s past opening, beyond the 60 s limit. The next tick
    // closes the prompt as a refusal.
    advance(2s);
    ASSERT_TRUE(test::waitUntil([&] { return !gate.consentPromptOpen(); }, 2s));
    EXPECT_FALSE(test::run(std::move(request)));
    ASSERT_FALSE(agent.entries.isEmpty());
    EXPECT_EQ(agent.entries.last().message, u"원격제어 거부됨 (요청자: 운영자)");
    EXPECT_EQ(agent.entries.last().level, level::warn);
    EXPECT_EQ(gate.consentRemainingSeconds(), 0);

    // No activity was ever recorded, so the ticker releases the ended state at its next tick
    // without "now" moving on.
    EXPECT_TRUE(test::waitUntil([&] { return !gate.controlEnded(); }, 2s));
    EXPECT_TRUE(sawEnded);
}

TEST_F(ControlGateTest, EndedStateLastsUntilNineSecondsAfterTheLastActivity)
{
    // The label is the road and action, logged verbatim in the activity entry.
    allowControl(QStringLiteral("운영자"), QStringLiteral("relay/poll: screenshot"));
    gate.endRemoteSession();
    ASSERT_TRUE(gate.controlEnded());
    // Saved to show that activity marked while ended does not move the timestamp.
    const auto lastActivity = gate.lastControlActivity();

    // Ended: every road refuses at once and no activity is recorded.
    EXPECT_EQ(gateFailure(QStringLiteral("운영자"), QStringLiteral("relay/poll: input.click")), u"control_ended");
    // checkControl reports the ended state as a verdict, where gateControl fails with the
    // control_ended text.
    EXPECT_EQ(test::run(gate.checkControl(QString(), QStringLiteral("POST /input (LAN직접)"))), ControlVerdict::Ended);
    gate.markControlActivity(QStringLiteral("clipboard.set"));
    EXPECT_EQ(gate.lastControlActivity(), lastActivity);
    EXPECT_FALSE(gate.consentPromptOpen());

    // 8 s after the last activity the ended state still holds. One more second reaches 9 s, and
    // the next tick clears it.
    advance(8s);
    ASSERT_TRUE(letTicksRun(3));
    EXPECT_TRUE(gate.controlEnded());

    advance(1s);
    EXPECT_TRUE(test::waitUntil([&] { return !gate.controlEnded(); }, 2s));

    // The grant was dropped with the end, so the next request asks again.
    auto again = gate.ensureControlAllowed(QStringLiteral("운영자"));
    EXPECT_TRUE(gate.consentPromptOpen());
    gate.respondConsent(false);
    EXPECT_FALSE(test::run(std::move(again)));
}

TEST_F(ControlGateTest, GrantHoldsWhileRequestsComeWithinFiveSeconds)
{
    allowControl(QStringLiteral("운영자"), QStringLiteral("relay/poll: screenshot"));
    // The grant and the first activity are both logged, in that order.
    EXPECT_EQ(agent.messages(), (QStringList{QStringLiteral("원격제어 허용됨 (요청자: 운영자)"),
                                             QStringLiteral("원격 활동 감지: relay/poll: screenshot")}));

    // Each request comes 4 s after the previous one: no prompt, and the activity is not logged again.
    for (int i = 0; i < 3; ++i) {
        advance(4s);
        EXPECT_TRUE(gate.controlActive());
        // Empty failure text means the gate passed. Each passing call counts as fresh activity,
        // which is why three 4 s gaps, 12 s in all, keep control active.
        EXPECT_EQ(gateFailure(QStringLiteral("운영자"), QStringLiteral("relay/poll: input.move")), QString());
        EXPECT_FALSE(gate.consentPromptOpen());
    }
    // Still two entries: repeated activity inside the active window is not logged again.
    EXPECT_EQ(agent.entries.size(), 2);

    // A 5 s gap makes control inactive, and the grant goes with it. The next request prompts again
    // and its activity is logged anew.
    advance(5s);
    EXPECT_FALSE(gate.controlActive());
    auto request = gate.gateControl(QStringLiteral("운영자"), QStringLiteral("relay/poll: input.move"));
    EXPECT_TRUE(gate.consentPromptOpen());
    gate.respondConsent(true);
    test::run(std::move(request));
    EXPECT_EQ(agent.messages().last(), u"원격 활동 감지: relay/poll: input.move");
}

TEST_F(ControlGateTest, ControlActiveFollowsActivityAgeAndTheWebRtcConnection)
{
    EXPECT_FALSE(gate.controlActive());
    // An empty label is logged as the unknown placeholder, and marking activity starts the ticker.
    gate.markControlActivity(QString());
    EXPECT_EQ(agent.messages().last(), u"원격 활동 감지: 알수없음");
    EXPECT_TRUE(gate.controlTickerRunning());

    // Activity age is counted in whole seconds: 4.5 s truncates to 4 and is still active, while
    // 5.1 s truncates to 5 and is not.
    advance(4500ms);
    EXPECT_TRUE(gate.controlActive()); // 4 whole seconds
    advance(600ms);
    EXPECT_FALSE(gate.controlActive()); // 5 whole seconds

    // The connection is recorded as activity; being connected already counts as active, so it
    // adds no "activity detected" entry.
    const int entries = agent.entries.size();
    gate.setRtcConnected(true);
    // Connecting stamps the activity time with the clock's current local time.
    EXPECT_EQ(gate.lastControlActivity(), AgentClock::instance().nowLocal());
    EXPECT_EQ(agent.entries.size(), entries);
    // Even 60 s later control stays active while connected, regardless of activity age.
    advance(60s);
    EXPECT_TRUE(gate.controlActive());

    // Disconnecting makes the 60-second-old activity count again, so control is inactive at once.
    gate.setRtcConnected(false);
    EXPECT_FALSE(gate.controlActive());
}

TEST_F(ControlGateTest, RoadsGetTheirRefusals)
{
    // Recent activity keeps the ended state of a refusal for 9 s, so it can be observed.
    gate.markControlActivity(QStringLiteral("relay/poll: screenshot"));
    const auto lastActivity = gate.lastControlActivity();

    auto refused = gate.gateControl(QStringLiteral("운영자"), QStringLiteral("clipboard.set"));
    ASSERT_TRUE(gate.consentPromptOpen());
    gate.respondConsent(false);
    try {
        test::run(std::move(refused));
        ADD_FAILURE() << "a refusal must fail";
    } catch (const TextError& error) {
        // The refusal text equals controlRefusedText(), so callers can compare against that
        // function.
        EXPECT_EQ(error.text(), u"대상 PC에서 원격제어를 거부했습니다.");
        EXPECT_EQ(error.text(), controlRefusedText());
    }
    // A refused request does not count as activity.
    EXPECT_EQ(gate.lastControlActivity(), lastActivity);
    // After a refusal control is ended, so gateControl fails with control_ended without prompting.
    EXPECT_EQ(gateFailure(QStringLiteral("운영자"), QStringLiteral("clipboard.set")), u"control_ended");
    EXPECT_EQ(test::run(gate.checkControl(QString(), QStringLiteral("POST /input (LAN직접)"))), ControlVerdict::Ended);

    // 9 s after the activity marked at the start, the ended state lapses. The LAN road then
    // prompts like any other and logs its label once allowed.
    advance(9s);
    ASSERT_TRUE(test::waitUntil([&] { return !gate.controlEnded(); }, 2s));
    auto lan = gate.checkControl(QString(), QStringLiteral("POST /input (LAN직접)"));
    ASSERT_TRUE(gate.consentPromptOpen());
    gate.respondConsent(true);
    EXPECT_EQ(test::run(std::move(lan)), ControlVerdict::Allowed);
    EXPECT_EQ(agent.messages().last(), u"원격 활동 감지: POST /input (LAN직접)");
}

TEST_F(ControlGateTest, RequesterNameIsTheTrimmedTextOfThePayload)
{
    // Strings are trimmed and a number becomes its decimal text. Null or a missing member gives
    // the null string.
    const std::pair<Json, QString> cases[] = {
        {Json{{"requesterName", "  홍길동 "}}, QStringLiteral("홍길동")},
        {Json{{"requesterName", 42}}, QStringLiteral("42")},
        {Json{{"requesterName", nullptr}}, QString()},
        {Json::object(), QString()},
    };
    for (const auto& [payload, expected] : cases)
        EXPECT_EQ(requesterName(payload), expected) << payload.dump();
}

// --- site code

TEST_F(ControlGateTest, SiteCodeIsNotAskedForWhenOffOfflineOrUnconfigured)
{
    struct Case {
        const char* name;
        bool haveConfig;
        bool codeRequired;
        bool online;
    };
    // Each case shows that one condition alone is enough to skip the code: the switch off, being
    // offline, or no record.
    const Case cases[] = {
        {"switch off", true, false, true},
        {"offline", true, true, false},
        {"no configuration", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        configure(true, c.codeRequired);
        if (!c.haveConfig)
            agent.record.reset();
        // Read through the gate's online callback, so this takes the gate offline in place.
        online = c.online;
        EXPECT_EQ(siteCodeFailure(Json::object()), QString());
        EXPECT_FALSE(gate.codePending());
        EXPECT_TRUE(agent.entries.isEmpty());
    }
}

TEST_F(ControlGateTest, SiteCodeIsShownThenCheckedAgainstTheOffer)
{
    configure(true, true);
    // The first check fails even with a six-digit code supplied, because no code was on display
    // yet. It opens the prompt with a fresh code and logs it at info level.
    EXPECT_EQ(siteCodeFailure(Json{{"siteCode", "123456"}}), u"code_required");
    ASSERT_TRUE(gate.codePending());
    const QString code = gate.codePromptCode();
    EXPECT_TRUE(sixDigits.match(code).hasMatch()) << code.toStdString();
    // A new code lives 180 s, so right after display it reads 179 or 180.
    EXPECT_GE(gate.codeRemainingSeconds(), 179);
    EXPECT_LE(gate.codeRemainingSeconds(), 180);
    ASSERT_EQ(agent.entries.size(), 1);
    EXPECT_EQ(agent.entries.first().message,
              QStringLiteral("현장 코드 표시: %1 — 원격 운영자에게 알려주세요").arg(code));
    EXPECT_EQ(agent.entries.first().level, level::info);

    // Picks a code that can never equal the one shown.
    const QString wrong = code == u"000000" ? QStringLiteral("000001") : QStringLiteral("000000");
    // A missing or blank code reports code_required and a wrong one code_invalid. None of these
    // replaces the shown code or adds history.
    const std::pair<Json, QString> refusals[] = {
        {Json::object(), QStringLiteral("code_required")},
        {Json{{"siteCode", "   "}}, QStringLiteral("code_required")},
        {Json{{"siteCode", wrong.toStdString()}}, QStringLiteral("code_invalid")},
    };
    for (const auto& [payload, failure] : refusals) {
        EXPECT_EQ(siteCodeFailure(payload), failure) << payload.dump();
        EXPECT_EQ(gate.codePromptCode(), code); // the code on display stays
    }
    EXPECT_EQ(agent.entries.size(), 1);

    // Surrounding spaces are trimmed before comparing. A match clears the prompt and its countdown
    // and logs at ok level.
    EXPECT_EQ(siteCodeFailure(Json{{"siteCode", (" " + code + " ").toStdString()}}), QString());
    EXPECT_FALSE(gate.codePending());
    EXPECT_EQ(gate.codePromptCode(), QString());
    EXPECT_EQ(gate.codeRemainingSeconds(), 0);
    EXPECT_EQ(agent.entries.last().message, u"현장 코드 확인됨 — 원격 허용");
    EXPECT_EQ(agent.entries.last().level, level::ok);
}

TEST_F(ControlGateTest, LapsedSiteCodeIsReplacedByAFreshOne)
{
    configure(true, true);
    ASSERT_EQ(siteCodeFailure(Json::object()), u"code_required");
    const QString code = gate.codePromptCode();

    // 181 s passes the 180 s lifetime before any tick has run, so the reads below must work out
    // the lapse themselves.
    advance(181s);
    // Looked at before its timer ticks: the lapsed code is gone and its remaining time is 0.
    EXPECT_EQ(gate.codeRemainingSeconds(), 0);
    EXPECT_FALSE(gate.siteCodeShown().has_value());

    // The old code no longer counts. The check reports code_required and shows a new code, so two
    // display entries exist.
    EXPECT_EQ(siteCodeFailure(Json{{"siteCode", code.toStdString()}}), u"code_required");
    ASSERT_TRUE(gate.codePending());
    EXPECT_GE(gate.codeRemainingSeconds(), 179);
    EXPECT_EQ(agent.messages().filter(QStringLiteral("현장 코드 표시")).size(), 2);
}

TEST_F(ControlGateTest, SiteCodeTimerDropsTheLapsedCodeByItself)
{
    configure(true, true);
    ASSERT_EQ(siteCodeFailure(Json::object()), u"code_required");
    // After 179 s the code is still shown through several ticks. Two more seconds pass its
    // lifetime, and the timer drops both the code and its expiry.
    advance(179s);
    ASSERT_TRUE(letTicksRun(3));
    EXPECT_TRUE(gate.siteCodeShown().has_value());

    advance(2s);
    EXPECT_TRUE(test::waitUntil([&] { return !gate.siteCodeShown().has_value(); }, 2s));
    EXPECT_FALSE(gate.siteCodeExpiry().has_value());
}

TEST_F(ControlGateTest, SiteCodesAreSixRandomDigits)
{
    QSet<QString> seen;
    for (int i = 0; i < 20; ++i) {
        const QString code = generateSiteCode();
        EXPECT_TRUE(sixDigits.match(code).hasMatch()) << code.toStdString();
        seen.insert(code);
    }
    // Over twenty draws more than one distinct value must appear, so the code is not a constant.
    EXPECT_GT(seen.size(), 1);
}

// --- countdowns and banner

TEST_F(ControlGateTest, CountdownsNeverGoBelowZero)
{
    configure(true, true);
    // Opens the consent prompt and, on the next line, the site-code prompt as well.
    auto request = gate.ensureControlAllowed(QString());
    ASSERT_EQ(siteCodeFailure(Json::object()), u"code_required");

    // Read before any timer had the chance to close the prompt or drop the code.
    advance(500s);
    // 500 s is past both the 60 s and 180 s limits. Both countdowns clamp at 0, and the unanswered
    // request resolves as a refusal.
    EXPECT_EQ(gate.consentRemainingSeconds(), 0);
    EXPECT_EQ(gate.codeRemainingSeconds(), 0);
    EXPECT_FALSE(test::run(std::move(request)));
}

TEST_F(ControlGateTest, BannerNoticeShowsForUnderFourSeconds)
{
    EXPECT_FALSE(gate.bannerNoticeActive());
    // Showing a notice starts the ticker that later expires it.
    gate.showBannerNotice(QStringLiteral("종료 명령 수신"));
    EXPECT_TRUE(gate.bannerNoticeActive());
    EXPECT_TRUE(gate.controlTickerRunning());
    // At 3.5 s the notice is active and at 4.1 s it is not. Its text stays readable after it goes
    // inactive.
    advance(3500ms);
    EXPECT_TRUE(gate.bannerNoticeActive());
    advance(600ms);
    EXPECT_FALSE(gate.bannerNoticeActive());
    EXPECT_EQ(gate.bannerNotice(), QStringLiteral("종료 명령 수신"));
}

// --- ending control from the site

TEST_F(ControlGateTest, EndingRemoteControlResetsTheBannerAndClosesAnyWebRtcSession)
{
    for (const bool sessionExists : {true, false}) {
        SCOPED_TRACE(sessionExists ? "with a session" : "without a session");
        ControlGate fresh(agent, [] { return true; });
        int closes = 0;
        // The closer counts its calls and returns whether a session existed. The closing is logged
        // only when it returns true.
        fresh.setRtcSessionCloser([&] {
            ++closes;
            return sessionExists;
        });
        auto request = fresh.ensureControlAllowed(QString());
        fresh.respondConsent(true);
        ASSERT_TRUE(test::run(std::move(request)));
        // Builds connected, end-requested and minimized state so that endRemoteSession can be seen
        // clearing each of them.
        fresh.setRtcConnected(sessionExists);
        fresh.requestEndRemoteSession();
        fresh.toggleBannerMinimized();
        ASSERT_TRUE(fresh.endRequested());
        ASSERT_TRUE(fresh.bannerMinimized());
        // Cleared so that only entries written by endRemoteSession are checked.
        agent.entries.clear();

        fresh.endRemoteSession();
        EXPECT_FALSE(fresh.endRequested());
        EXPECT_TRUE(fresh.controlEnded());
        EXPECT_FALSE(fresh.consentGranted());
        EXPECT_FALSE(fresh.bannerMinimized());
        EXPECT_FALSE(fresh.rtcConnected());
        EXPECT_FALSE(fresh.controlActive());
        EXPECT_TRUE(fresh.controlTickerRunning());
        // The closer runs exactly once per end, whether or not a session existed.
        EXPECT_EQ(closes, 1);
        if (sessionExists)
            EXPECT_EQ(agent.messages(),
                      QStringList{QStringLiteral("WebRTC: 접속 종료 — 영상 세션을 닫아 컨트롤러 연결을 끊음")});
        else
            EXPECT_TRUE(agent.entries.isEmpty());
    }

    // Without a hook (no WebRTC in this build) ending still works.
    gate.endRemoteSession();
    EXPECT_TRUE(gate.controlEnded());
}

TEST_F(ControlGateTest, EveryOnSiteActionNotifies)
{
    // Each on-site action must raise the notification count at least once.
    const std::pair<const char*, std::function<void()>> actions[] = {
        {"requestEnd", [&] { gate.requestEndRemoteSession(); }},
        {"cancelEnd", [&] { gate.cancelEndRemoteSession(); }},
        {"toggleMinimized", [&] { gate.toggleBannerMinimized(); }},
        {"endSession", [&] { gate.endRemoteSession(); }},
        {"notice", [&] { gate.showBannerNotice(QStringLiteral("파일 수신: a.txt")); }},
        {"clearCode", [&] { gate.clearSiteCodePrompt(); }},
        {"rtc", [&] { gate.setRtcConnected(false); }},
    };
    for (const auto& [name, action] : actions) {
        const int before = agent.notifications;
        action();
        EXPECT_GT(agent.notifications, before) << name;
    }
    // Cancelling right after a request clears the pending end.
    gate.requestEndRemoteSession();
    gate.cancelEndRemoteSession();
    EXPECT_FALSE(gate.endRequested());
}

// --- the shared answer behind the prompt

TEST(GateSharedAnswer, EveryWaiterGetsTheFirstOutcome)
{
    // A SharedAnswer settles once: the first complete or fail wins and later calls return false.
    // Every waiter, including one started after settling, gets that first outcome.
    auto answer = std::make_shared<SharedAnswer>();
    auto first = SharedAnswer::wait(answer);
    auto second = SharedAnswer::wait(answer);
    EXPECT_TRUE(answer->complete(true));
    EXPECT_FALSE(answer->complete(false));
    EXPECT_FALSE(answer->fail(std::make_exception_ptr(TextError(QStringLiteral("late")))));
    EXPECT_TRUE(test::run(std::move(first)));
    EXPECT_TRUE(test::run(std::move(second)));
    EXPECT_TRUE(test::run(SharedAnswer::wait(answer))); // waiting after the fact

    // A failure reaches waiters made before and after it alike, as the thrown TextError.
    auto failing = std::make_shared<SharedAnswer>();
    auto waiter = SharedAnswer::wait(failing);
    failing->fail(std::make_exception_ptr(TextError(QStringLiteral("gone"))));
    EXPECT_THROW(test::run(std::move(waiter)), TextError);
    EXPECT_THROW(test::run(SharedAnswer::wait(failing)), TextError);
}

} // namespace
