/*
 * Pairs a RemoteAgent with a reference server through install codes, then checks the configuration
 * file it wrote, its status, notice and history, and what the server recorded. Each test builds a
 * ManagedAgent and starts the server before creating the agent, because the agent's configuration
 * points at the server's base URL. Before pairing, a test either passes flags to the server or
 * seeds codes and canned answers through the admin API. pairingFailure turns a pairing run into a
 * string, so success and failure are both checked with one EXPECT_EQ.
 */
#include "base/errors.h"
#include "managed_agent.h"
#include "server/api_client.h"

#include <QSysInfo>
#include <gtest/gtest.h>

using namespace lumivo;
using lumivo::test::ManagedAgent;

namespace {

// Runs the pairing and returns its failure text ("" on success).
QString pairingFailure(RemoteAgent& agent, const QString& code, const QString& name = {})
{
    // Only AgentError is caught, so any other exception escapes and fails the test instead of
    // being read as a failure text.
    try {
        test::run(agent.pairWithInstallCode(code, name));
        return {};
    } catch (const AgentError& error) {
        return error.text();
    }
}

// A missing key comes back as "<absent>", so the failure output shows which key was missing
// instead of an empty string.
std::string member(const Json& object, const char* key) { return object.value(key, std::string("<absent>")); }

} // namespace

// " kiosk-1 " becomes "KIOSK-1" after trimming and upper-casing, which matches the code the server
// was started with; "  Hall PC " is stored as "Hall PC".
TEST(Pairing, CodeIsTrimmedUpperCasedAndTheAgentRestartsOnline)
{
    ManagedAgent m;
    ASSERT_NO_FATAL_FAILURE(m.startServer({"--install-code", "KIOSK-1"}));
    m.createAgent({{"CMS_AGENT_COMMAND_ENABLED", "0"}});
    // ASSERT rather than EXPECT, so the file checks below never run against a configuration left
    // by a failed pairing.
    ASSERT_EQ(pairingFailure(*m.agent, QStringLiteral(" kiosk-1 "), QStringLiteral("  Hall PC ")), QString());

    const Json file = m.config();
    const std::string deviceId = member(file, "CMS_AGENT_DEVICE_ID");
    EXPECT_FALSE(deviceId.empty());
    EXPECT_FALSE(member(file, "CMS_AGENT_TOKEN").empty());
    EXPECT_EQ(member(file, "CMS_AGENT_INSTALL_CODE"), "KIOSK-1");
    EXPECT_EQ(member(file, "CMS_AGENT_LAST_INSTALL_CODE"), "KIOSK-1");
    EXPECT_EQ(member(file, "CMS_AGENT_DEVICE_NAME"), "Hall PC");
    EXPECT_EQ(member(file, "CMS_AGENT_LAST_DEVICE_NAME"), "Hall PC");
    EXPECT_EQ(member(file, "CMS_AGENT_API_URL"), m.server.baseUrl().toStdString());
    // The relay URL depends on the device id the server assigned, so it can only be checked after
    // reading that id back from the file.
    EXPECT_EQ(member(file, "CMS_AGENT_RELAY_WS_URL"), m.server.relayUrl(QString::fromStdString(deviceId)).toStdString());
    EXPECT_EQ(member(file, "CMS_AGENT_POLL_INTERVAL"), "5");
    EXPECT_EQ(member(file, "CMS_AGENT_CONSENT_REQUIRED"), "0");
    // Not in the answer: the values in force are written back.
    EXPECT_EQ(member(file, "CMS_AGENT_BIND"), "127.0.0.1");
    EXPECT_EQ(member(file, "CMS_AGENT_PORT"), "0");

    // Exactly one pairing note and one restart note: the restart after pairing happens once and
    // leaves the agent Online.
    EXPECT_EQ(m.agent->status(), AgentStatus::Online);
    EXPECT_EQ(m.agent->notice(), std::optional<QString>(QStringLiteral("Hall PC 페어링되었습니다.")));
    EXPECT_EQ(m.historyCount(QStringLiteral("Hall PC 페어링되었습니다.")), 1);
    EXPECT_EQ(m.historyCount(QStringLiteral("Agent 재시작")), 1);

    // What the server was told.
    const Json devices = m.admin->get(QStringLiteral("/admin/devices")).json["devices"];
    // A single pairing registers exactly one device, and its name is the trimmed one.
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0]["deviceName"], "Hall PC");
}

TEST(Pairing, FallsBackToThePairPathWhenTheFirstIsMissing)
{
    ManagedAgent m;
    // "--pair-endpoint-404" makes the first pairing endpoint answer 404, so success here can only
    // come through the second path.
    ASSERT_NO_FATAL_FAILURE(m.startServer({"--install-code", "KIOSK-2", "--pair-endpoint-404"}));
    m.createAgent({{"CMS_AGENT_COMMAND_ENABLED", "0"}});
    EXPECT_EQ(pairingFailure(*m.agent, QStringLiteral("KIOSK-2")), QString());
    EXPECT_TRUE(m.agent->config()->paired());
}

TEST(Pairing, FailuresWriteNothing)
{
    ManagedAgent m;
    ASSERT_NO_FATAL_FAILURE(m.startServer({"--install-code", "KIOSK-3"}));
    m.admin->post(QStringLiteral("/admin/install-codes"),
                  {{"code", "NOTOKEN"}, {"answerOverride", {{"deviceId", "D1"}, {"token", "  "}}}});
    m.createAgent();
    // A byte-for-byte snapshot, so the last check proves that none of the four failures touched
    // the file.
    const QByteArray before = m.home.readConfig();

    // "  " trims to an empty code and is refused with the blank-code message.
    EXPECT_EQ(pairingFailure(*m.agent, QStringLiteral("  ")), u"Bad state: 설치코드를 입력하세요.");
    EXPECT_EQ(pairingFailure(*m.agent, QStringLiteral("wrong")), u"Bad state: invalid install code");
    EXPECT_EQ(pairingFailure(*m.agent, QStringLiteral("notoken")), u"Bad state: 서버 페어링 응답에 deviceId/token이 없습니다.");

    // Neither path exists.
    for (const char* path : {"/agent/pair-by-install-code", "/pair"})
        m.admin->post(QStringLiteral("/admin/forced-responses"), {{"path", path}, {"status", 404}, {"body", {{"detail", "Not Found"}}}});
    // With both paths forced to 404, the error names the two paths and ends with the HTTP status
    // and the server's detail text.
    EXPECT_EQ(pairingFailure(*m.agent, QStringLiteral("KIOSK-3")),
              u"Bad state: 설치코드 페어링 API를 찾지 못했습니다. 서버가 /agent/pair-by-install-code 또는 /pair 중 하나를 제공해야 "
              u"합니다. (HTTP 404: Not Found)");
    EXPECT_EQ(m.home.readConfig(), before);
    EXPECT_FALSE(m.agent->notice().has_value());
}

TEST(Pairing, PairingObjectWithSnakeCaseAliases)
{
    ManagedAgent m;
    ASSERT_NO_FATAL_FAILURE(m.startServer());
    // The answer nests its fields under "pairing" and uses snake_case names (device_id,
    // agent_token, venue_name), which the agent accepts as aliases.
    m.admin->post(QStringLiteral("/admin/install-codes"),
                  {{"code", "ALIAS-1"},
                   {"answerOverride",
                    {{"pairing",
                      {{"device_id", "DEV-9"}, {"agent_token", "TOK-9"}, {"venue_name", " Hall B "},
                       {"commandEnabled", false}, {"pollInterval", 30}}}}}});
    m.createAgent({{"CMS_AGENT_CONSENT_REQUIRED", "1"}});
    ASSERT_EQ(pairingFailure(*m.agent, QStringLiteral("alias-1")), QString());
    const Json file = m.config();
    EXPECT_EQ(member(file, "CMS_AGENT_DEVICE_ID"), "DEV-9");
    EXPECT_EQ(member(file, "CMS_AGENT_TOKEN"), "TOK-9");
    EXPECT_EQ(member(file, "CMS_AGENT_VENUE_NAME"), "Hall B");
    EXPECT_EQ(member(file, "CMS_AGENT_COMMAND_ENABLED"), "false"); // which leaves polling on
    // Relay is written as "1" even though createAgent wrote "0" before pairing.
    EXPECT_EQ(member(file, "CMS_AGENT_RELAY_ENABLED"), "1");
    EXPECT_EQ(member(file, "CMS_AGENT_POLL_INTERVAL"), "30");
    // The locally set consent "1" survives pairing.
    EXPECT_EQ(member(file, "CMS_AGENT_CONSENT_REQUIRED"), "1");
    // The file holds "false", yet the in-memory flag reads as enabled.
    EXPECT_TRUE(m.agent->config()->commandEnabled);
    // No name was entered or answered: the host name stands in.
    EXPECT_EQ(*m.agent->notice(), QSysInfo::machineHostName() + " 페어링되었습니다.");
}

TEST(Pairing, ThroughTheInternalServerKeepsTheExternalUrls)
{
    ManagedAgent m;
    ASSERT_NO_FATAL_FAILURE(m.startServer({"--install-code", "INNER-1"}));
    m.createAgent({{"CMS_AGENT_API_URL", "https://cms.example.org"},
                   {"CMS_AGENT_INTERNAL_API_URL", m.server.baseUrl().toStdString()},
                   {"CMS_AGENT_COMMAND_ENABLED", "0"}});
    // With the internet marked offline, pairing has to go through the internal URL, which is the
    // running test server.
    m.agent->api().setInternetOnline(false);
    ASSERT_EQ(pairingFailure(*m.agent, QStringLiteral("INNER-1")), QString());
    const Json file = m.config();
    // The external API URL stays as configured, and no relay URL is written after an internal
    // pairing.
    EXPECT_EQ(member(file, "CMS_AGENT_API_URL"), "https://cms.example.org");
    EXPECT_EQ(member(file, "CMS_AGENT_RELAY_WS_URL"), "<absent>");
    EXPECT_FALSE(member(file, "CMS_AGENT_DEVICE_ID").empty());
}
