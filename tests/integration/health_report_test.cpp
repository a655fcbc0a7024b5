/*
 * Checks the health report the agent builds: the order of its members and the values it derives
 * from config, clock, connectivity and the platform's link detection. Each test builds its own
 * SystemChannel and RemoteAgent. The first writes a config into a temporary home and reloads it;
 * the last loads none. The process-wide AgentClock is advanced and then reset around the offline
 * report. The NetworkIdentity caches are reset before and after the link test.
 */
#include "channel/system_channel.h"
#include "base/clock.h"
#include "app/remote_agent.h"
#include "network/link_status.h"
#include "network/network_identity.h"
#include "platform/platform.h"
#include "server/api_client.h"
#include "server/health_report.h"
#include "test_support.h"

#include <algorithm>

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace lumivo;
using lumivo::test::TempHome;

namespace {

// Collects keys in the order items() yields them, which lets the tests check member order as well
// as membership.
std::vector<std::string> keysOf(const Json& object)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.push_back(key);
    return keys;
}

} // namespace

TEST(HealthReport, MembersInOrderWithTheirValues)
{
    TempHome home;
    home.writeConfig(R"({"CMS_AGENT_DEVICE_ID":"D1","CMS_AGENT_TOKEN":"T","CMS_AGENT_INSTALL_CODE":"AB12",
                        "CMS_AGENT_VENUE_NAME":"Hall","CMS_AGENT_CONSENT_REQUIRED":"0",
                        "CMS_AGENT_INTERNAL_API_URL":"http://10.0.0.5:8012"})");
    SystemChannel channel;
    RemoteAgent agent(channel);
    agent.reloadConfig();
    const Json report = test::run(agent.health().healthPayload());

    // Several facts appear under two spellings, in this order: agentVersion and agent_version, mac
    // and macAddress, localIp and local_ip.
    EXPECT_EQ(keysOf(report),
              (std::vector<std::string>{"ok", "host", "system", "agentVersion", "agent_version", "deviceId", "installCode",
                                        "venueName", "consentRequired", "mode", "internetOnline", "remoteModeConfigured",
                                        "remoteMode", "internalServerUrl", "activeServerUrl", "localIp", "mac",
                                        "macAddress", "link_type", "link_evidence", "wol_armed", "fast_startup",
                                        "net_adapter", "chassis", "local_ip", "router", "agent_uptime_sec", "now",
                                        "features", "update", "watchdog", "hostBackend"}));
    EXPECT_EQ(report["system"], "linux");
    EXPECT_EQ(report["agentVersion"], "1.2.5");
    EXPECT_EQ(report["deviceId"], "D1");
    EXPECT_EQ(report["installCode"], "AB12");
    // With this config the mode is venue; the unconfigured test below reports general.
    EXPECT_EQ(report["mode"], "venue");
    // The config names no remote mode, yet external is reported as configured.
    EXPECT_EQ(report["remoteModeConfigured"], "external");
    EXPECT_EQ(report["internalServerUrl"], "http://10.0.0.5:8012");
    // While online, the active server is the build's default API URL, not the internal one
    // configured above.
    EXPECT_EQ(report["activeServerUrl"], LUMIVO_DEFAULT_API_URL);
    EXPECT_EQ(report["mac"], report["macAddress"]);
    EXPECT_TRUE(report["router"].is_null());
    // Zero because the clock has not been advanced since the agent was built.
    EXPECT_EQ(report["agent_uptime_sec"], 0);
    EXPECT_EQ(report["features"].dump(), R"({"screenshot":true,"input":true,"websocket":true,"autoUpdate":true})");
    EXPECT_EQ(report["watchdog"].dump(), R"({"watched":[]})");
    // No host chose a backend in this process.
    EXPECT_EQ(report["hostBackend"].dump(), R"({"name":"","reason":""})");
    EXPECT_EQ(report["link_type"], agent.link().linkType().toStdString());
    const QString now = QString::fromStdString(report["now"].get<std::string>());
    // A UTC timestamp with either three or six fractional digits and a trailing Z.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?Z$)")).match(now).hasMatch())
        << now.toStdString();

    // With the mode not configured and the internet down, the internal server is in use.
    agent.api().setInternetOnline(false);
    // Moving the clock 75 s forward shows up as agent_uptime_sec 75 in the next report.
    AgentClock::instance().advance(std::chrono::seconds(75));
    const Json offline = test::run(agent.health().healthPayload());
    // Reset right after the report is built, so the advanced clock does not reach later tests even
    // when an expectation fails.
    AgentClock::instance().reset();
    EXPECT_EQ(offline["internetOnline"], false);
    EXPECT_EQ(offline["remoteModeConfigured"], "external");
    // Offline, the mode in use switches to internal and the active URL becomes the configured
    // internal one, while the configured mode still reads external.
    EXPECT_EQ(offline["remoteMode"], "internal");
    EXPECT_EQ(offline["activeServerUrl"], "http://10.0.0.5:8012");
    EXPECT_EQ(offline["agent_uptime_sec"], 75);
}

// The link facts of every report are the platform's own answers, also when they come from the
// caches for the third time and more; an unchanged link is noted in the history once.
TEST(HealthReport, LinkFactsStayThePlatformsAnswersOnEveryReport)
{
    // Cleared first so the first round detects the link afresh instead of reusing answers from
    // earlier tests.
    NetworkIdentity::instance().resetCaches();
    SystemChannel channel;
    RemoteAgent agent(channel);
    // The expected values are asked of the platform directly, bypassing the agent.
    const LinkDetection link = test::run(platform().detectLink(addressedInterfaces(listInterfaces())));
    const QString armed = test::run(platform().detectWolArmed(addressedInterfaces(listInterfaces())));
    const QString chassis = test::run(platform().detectChassis());

    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE(round);
        test::run(agent.link().refreshLinkStatus());
        const Json report = test::run(agent.health().healthPayload());
        EXPECT_EQ(report["link_type"], link.linkType.toStdString());
        EXPECT_EQ(report["wol_armed"], armed.toStdString());
        EXPECT_EQ(report["chassis"], chassis.toStdString());
    }
    // Counts history entries with the link-verdict prefix; four refreshes of an unchanged link may
    // add at most one.
    const auto notes = std::count_if(agent.history().begin(), agent.history().end(), [](const AgentHistoryEntry& e) {
        return e.message.startsWith(QStringLiteral("네트워크 판정"));
    });
    EXPECT_LE(notes, 1);
    NetworkIdentity::instance().resetCaches();
}

TEST(HealthReport, WithoutConfigurationConsentIsAssumed)
{
    SystemChannel channel;
    RemoteAgent agent(channel);
    const Json report = test::run(agent.health().healthPayload());
    // With no config, consent is required, the mode is general and the device id is empty.
    EXPECT_EQ(report["consentRequired"], true);
    EXPECT_EQ(report["mode"], "general");
    EXPECT_EQ(report["deviceId"], "");
    // Without a manifest URL the update block is empty and not updating.
    EXPECT_EQ(report["update"].dump(), R"({"manifestUrl":"","updating":false})");
}
