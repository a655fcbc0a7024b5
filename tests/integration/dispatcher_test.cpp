/*
 * Drives the agent's command dispatcher in-process and checks what each command type answers or
 * throws. The fixture scales the shared AgentClock down to 0.01, writes a config into a temporary
 * home, then builds a RemoteAgent on a SystemChannel and reloads its config. Teardown releases the
 * agent before it resets the clock. The failure helper runs a command to completion and turns a
 * thrown exception into its error text. Power actions are observed through the RecordingPlatform
 * member, whose actions list the power tests wait on.
 */
#include "channel/system_channel.h"
#include "base/clock.h"
#include "base/background_tasks.h"
#include "base/errors.h"
#include "app/remote_agent.h"
#include "commands/dispatcher.h"
#include "recording_platform.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace lumivo;
using lumivo::test::TempHome;

namespace {

class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // At 0.01 scheduled delays run a hundred times faster: the 5 s reboot delay below takes
        // about 50 ms, and the 30 s shutdown about 0.3 s.
        AgentClock::instance().setDelayScale(0.01);
        // The config is written before the agent is built, so the reloadConfig call below reads
        // this empty CMS_AGENT_UPDATE_MANIFEST_URL.
        home.writeConfig(R"({"CMS_AGENT_UPDATE_MANIFEST_URL":""})");
        agent = std::make_unique<RemoteAgent>(channel);
        agent->reloadConfig();
    }
    void TearDown() override
    {
        // The agent is released while the clock is still scaled; the clock is reset only after it.
        agent.reset();
        AgentClock::instance().reset();
    }
    // Returns an empty QString when the command completes and the exception's errorText otherwise,
    // so tests can compare whole messages.
    QString failure(const QString& type, const Json& payload = Json::object())
    {
        try {
            test::run(agent->dispatcher().executeCommand(type, payload));
            return {};
        } catch (const std::exception& error) {
            return errorText(error);
        }
    }

    test::RecordingPlatform platform;
    TempHome home;
    SystemChannel channel;
    // Declared last, so it is destroyed before the channel it was built from even without
    // TearDown.
    std::unique_ptr<RemoteAgent> agent;
};

} // namespace

TEST_F(DispatcherTest, RoutesByExactType)
{
    const Json health = test::run(agent->dispatcher().executeCommand(QStringLiteral("health"), Json()));
    EXPECT_EQ(health["ok"], true);
    EXPECT_EQ(health["system"], "linux");

    // An array payload is accepted as well. The keys are compared in this unsorted order, so Json
    // keeps members in insertion order.
    const Json wol = test::run(agent->dispatcher().executeCommand(QStringLiteral("wol_status"), Json::array()));
    std::vector<std::string> keys;
    for (const auto& [key, value] : wol.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"link_type", "wol_armed", "fast_startup", "net_adapter", "chassis"}));

    // Type matching is exact. A capitalised name, an empty type, a trailing space and a dotted
    // name each fail, with the type echoed after the prefix.
    const std::pair<const char*, const char*> unsupported[] = {
        {"Health", "Unsupported operation: unsupported command: Health"},
        {"", "Unsupported operation: unsupported command: "},
        {"health ", "Unsupported operation: unsupported command: health "},
        {"update.now", "Unsupported operation: unsupported command: update.now"},
    };
    for (const auto& [type, text] : unsupported)
        EXPECT_EQ(failure(QString::fromUtf8(type)), QString::fromUtf8(text)) << type;
}

TEST_F(DispatcherTest, PowerCommandsAnswerAtOnceThenHaltAndPowerOff)
{
    // The answer arrives while platform.actions is still empty, so the power-off itself runs
    // afterwards in the background.
    const Json shutdown = test::run(agent->dispatcher().executeCommand(QStringLiteral("shutdown"), Json::object()));
    EXPECT_EQ(shutdown.dump(), R"({"action":"shutdown","delaySec":0})");
    EXPECT_TRUE(platform.actions.empty()); // answered before anything happened
    ASSERT_TRUE(test::waitUntil([&] { return !platform.actions.empty(); }));
    EXPECT_EQ(platform.actions.front(), PowerAction::Shutdown);
    EXPECT_TRUE(agent->watchdogHalted());

    // Reboot answers delaySec 5 although 600 was asked; at scale 0.01 the reboot follows in about
    // 50 ms.
    const Json reboot = test::run(agent->dispatcher().executeCommand(QStringLiteral("reboot"), {{"delaySec", 600}}));
    EXPECT_EQ(reboot.dump(), R"({"action":"reboot","delaySec":5})");
    ASSERT_TRUE(test::waitUntil([&] { return platform.actions.size() == 2; }));
    EXPECT_EQ(platform.actions.back(), PowerAction::Reboot);

    // A numeric string is read as a number: "30" answers 30.
    const Json delayed = test::run(agent->dispatcher().executeCommand(QStringLiteral("shutdown"), {{"delaySec", "30"}}));
    EXPECT_EQ(delayed["delaySec"], 30);
    ASSERT_TRUE(test::waitUntil([&] { return platform.actions.size() == 3; }));
}

// A shutdown delay is a number of seconds from 0 to a day; anything else fails the command before
// the notice is shown or anything is scheduled, so the machine never goes down early.
TEST_F(DispatcherTest, ShutdownDelayMustBeSecondsWithinADay)
{
    // Refused values: too large (1e308, 2^63-1, 2^63 which exceeds a signed 64-bit value, 100000,
    // 86400.5), negative ones, booleans, arrays, objects, non-numeric and non-finite strings.
    const Json refused[] = {1e308, "1e308", "abc", "", 9223372036854775807LL, 9223372036854775808ULL, 100000, 86400.5,
                            -1, -0.5, "-5", true, Json::array({5}), Json::object({{"s", 5}}), "nan", "inf"};
    for (const Json& delay : refused) {
        SCOPED_TRACE(delay.dump());
        const QString text = failure(QStringLiteral("shutdown"), {{"delaySec", delay}});
        // startsWith leaves room for text after the fixed part of the message.
        EXPECT_TRUE(text.startsWith(u"Invalid argument(s): delaySec must be a number of seconds from 0 to 86400"))
            << text.toStdString();
        // running() counts background tasks; zero means no power-off was queued for this value.
        EXPECT_EQ(agent->background().running(), 0); // nothing scheduled
    }

    // A day runs in under a second here.
    AgentClock::instance().setDelayScale(0.00001);
    // Null means 0, strings are trimmed (" 60 " gives 60) and fractions round to the nearest
    // second: 1.6 gives 2 and "0.4" gives 0.
    const std::pair<Json, int> accepted[] = {
        {Json(), 0}, {0, 0}, {"30", 30}, {86400, 86400}, {86400.0, 86400}, {" 60 ", 60}, {1.6, 2}, {"0.4", 0},
    };
    for (const auto& [delay, seconds] : accepted) {
        SCOPED_TRACE(delay.dump());
        // At scale 0.00001 the longest delay, 86400 s, takes about 0.86 s.
        const Json result = test::run(agent->dispatcher().executeCommand(QStringLiteral("shutdown"), {{"delaySec", delay}}));
        EXPECT_EQ(result["delaySec"], seconds);
    }
    // Each accepted one powers off once, the refused ones never.
    ASSERT_TRUE(test::waitUntil([&] { return agent->background().running() == 0; }));
    // Eight accepted values must produce eight platform actions.
    EXPECT_EQ(platform.actions.size(), std::size(accepted));
}

// The network tools are reached by their command types; their failures carry the product's texts.
TEST_F(DispatcherTest, RoutesTheNetworkTools)
{
    EXPECT_EQ(failure(QStringLiteral("wol_setup")), u"WOL 자동 설정은 Windows 에서만 지원합니다.");
    // An empty mac and a host of a single space both count as missing and fail as argument errors.
    EXPECT_EQ(failure(QStringLiteral("wol_relay"), {{"mac", ""}}), u"Invalid argument(s): wol_relay: mac 누락");
    EXPECT_EQ(failure(QStringLiteral("pjlink"), {{"host", " "}}), u"Invalid argument(s): pjlink: host 누락");
    // A malformed cidr is not thrown: pjlink_scan answers ok false with an error text and an empty
    // projector list.
    const Json scan = test::run(agent->dispatcher().executeCommand(QStringLiteral("pjlink_scan"), {{"cidr", "10.1.2"}}));
    EXPECT_EQ(scan, Json({{"ok", false}, {"error", "스캔할 서브넷을 찾지 못함"}, {"projectors", Json::array()}}));
    const Json probe = test::run(agent->dispatcher().executeCommand(QStringLiteral("wol_probe"), {{"action", "status"}}));
    EXPECT_EQ(probe["listening"], false);
    EXPECT_EQ(probe["received"], false);
    EXPECT_TRUE(probe.contains("myMac"));
}
