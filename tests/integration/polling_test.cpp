/*
 * Tests the command poller of a paired agent against the reference server: commands are queued
 * through the admin API, a poll fetches them, and the recorded results are read back. The same
 * setup checks heartbeats, the server consent policy, notes about outages and recovery, and
 * schedule refreshes. Each test runs startServer and createPairedAgent under
 * ASSERT_NO_FATAL_FAILURE, in that order. test::run drives each pollCommand to the end, so one
 * call is one complete poll and the server can be checked right after. The last test swaps the
 * server for a raw TCP listener that never answers, to bound how many connections and threads the
 * agent holds under deadlines.
 */
#include "base/clock.h"
#include "managed_agent.h"
#include "server/api_client.h"
#include "server/polling.h"

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace lumivo;
using lumivo::test::ManagedAgent;

namespace {

// Adds the device id and road "poll" to a copy of the command; the server's reply carries the id
// it assigned when the command has none.
Json queue(ManagedAgent& m, const Json& command)
{
    Json body = command;
    body["deviceId"] = m.deviceId.toStdString();
    body["road"] = "poll";
    return m.admin->post(QStringLiteral("/admin/commands"), body).json;
}

Json commandState(ManagedAgent& m, const Json& id)
{
    // A string id is used as is, and anything else is dumped: 42 becomes "/admin/commands/42".
    // Dumping a string would add quotes, which is why the branch is needed.
    return m.admin->get(QStringLiteral("/admin/commands/") + QString::fromStdString(id.is_string() ? id.get<std::string>() : id.dump())).json;
}

} // namespace

TEST(Polling, CommandsRunAndReportOnTheirResultPath)
{
    ManagedAgent m;
    ASSERT_NO_FATAL_FAILURE(m.startServer());
    ASSERT_NO_FATAL_FAILURE(m.createPairedAgent());

    queue(m, {{"id", 42}, {"type", "health"}});
    test::run(m.agent->poller().pollCommand());
    const Json done = commandState(m, 42);
    EXPECT_EQ(done["state"], "done");
    EXPECT_EQ(done["ok"], true);
    EXPECT_EQ(done["result"]["system"], "linux");
    EXPECT_EQ(m.historyCount(QStringLiteral("API 명령 수신: health")), 1);
    EXPECT_EQ(m.historyCount(QStringLiteral("API 명령 완료: health")), 1);

    // A payload that is not an object runs with an empty one.
    const Json listPayload = queue(m, {{"type", "wol_status"}, {"payload", {1, 2}}});
    test::run(m.agent->poller().pollCommand());
    EXPECT_EQ(commandState(m, listPayload["id"])["ok"], true);

    const Json failing = queue(m, {{"type", "no.such.command"}});
    test::run(m.agent->poller().pollCommand());
    const Json failed = commandState(m, failing["id"]);
    EXPECT_EQ(failed["ok"], false);
    // An unknown type still finishes, with ok false and the agent's error text stored as the
    // result.
    EXPECT_EQ(failed["result"]["error"], "Unsupported operation: unsupported command: no.such.command");
    // The failed command is the newest history entry and is logged at error level.
    EXPECT_EQ(m.agent->history().first().message, u"API 명령 실패: no.such.command");
    EXPECT_EQ(m.agent->history().first().level, u"error");
    EXPECT_FALSE(m.agent->lastError().has_value()); // a failing command is not a failing poll

    // Nothing queued: a heartbeat and no command.
    test::run(m.agent->poller().pollCommand());
    const Json device = m.device();
    // Four pollCommand calls so far (health, wol_status, the unknown command, and this empty one),
    // one heartbeat each, gives 4.
    EXPECT_EQ(device["heartbeatCount"], 4);
    EXPECT_EQ(device["lastHeartbeat"]["agentVersion"], "1.2.5");
    EXPECT_EQ(device["lastHeartbeat"]["mode"], "venue");
    EXPECT_EQ(device["lastCapabilities"]["agentVersion"], "1.2.5");
}

TEST(Polling, RejectedTokenBecomesTheVisibleError)
{
    ManagedAgent m;
    ASSERT_NO_FATAL_FAILURE(m.startServer());
    ASSERT_NO_FATAL_FAILURE(m.createPairedAgent());
    m.admin->post(QStringLiteral("/admin/forced-responses"),
                  {{"path", "/agent/heartbeat"}, {"status", 401}, {"body", {{"detail", "invalid device token"}}}});
    test::run(m.agent->poller().pollCommand());
    EXPECT_EQ(m.agent->lastError(), std::optional<QString>(QStringLiteral("invalid device token")));
    EXPECT_EQ(m.agent->history().first().message, u"명령 polling 오류: invalid device token");
    EXPECT_EQ(m.agent->history().first().level, u"error");
    // A 401 is an answer from the server, not an outage: lastError carries the detail, and the
    // server is not marked offline.
    EXPECT_FALSE(m.agent->api().serverOffline());
}

TEST(Polling, ServerConsentPolicyAppliesOnlyWithoutALocalChoice)
{
    ManagedAgent m;
    ASSERT_NO_FATAL_FAILURE(m.startServer());
    ASSERT_NO_FATAL_FAILURE(m.createPairedAgent());
    // The policy is sent as the string "1", while the second agent gets a boolean true; both forms
    // are accepted.
    m.admin->post(QStringLiteral("/admin/devices/") + m.deviceId + "/heartbeat-answer", {{"consentRequired", "1"}});

    test::run(m.agent->poller().pollCommand());
    // Two polls but one policy note, so the policy is applied once. The second heartbeat already
    // reports the new mode.
    test::run(m.agent->poller().pollCommand());
    EXPECT_TRUE(m.agent->config()->consentRequired);
    EXPECT_EQ(m.config()["CMS_AGENT_CONSENT_REQUIRED"], "1");
    EXPECT_EQ(m.historyCount(QStringLiteral("서버 정책 적용: 원격 승인 필요")), 1);
    // The heartbeat now reports the policy.
    EXPECT_EQ(m.device()["lastHeartbeat"]["mode"], "general");

    ManagedAgent chosen;
    ASSERT_NO_FATAL_FAILURE(chosen.startServer());
    // A local consent choice of "0" is in the configuration, so the server's true is ignored.
    ASSERT_NO_FATAL_FAILURE(chosen.createPairedAgent({{"CMS_AGENT_CONSENT_REQUIRED", "0"}}));
    chosen.admin->post(QStringLiteral("/admin/devices/") + chosen.deviceId + "/heartbeat-answer", {{"consentRequired", true}});
    test::run(chosen.agent->poller().pollCommand());
    EXPECT_FALSE(chosen.agent->config()->consentRequired);
}

TEST(Polling, OneOfflineAndOneRecoveryNotePerOutage)
{
    ManagedAgent m;
    ASSERT_NO_FATAL_FAILURE(m.startServer());
    ASSERT_NO_FATAL_FAILURE(m.createPairedAgent());
    test::run(m.agent->poller().pollCommand());
    // The port is saved before the kill so the replacement server can take the same port and the
    // agent's URL still matches.
    const quint16 port = m.server.port();

    m.server.kill();
    // Three failed polls in one outage still give exactly one offline note and set no lastError.
    for (int i = 0; i < 3; ++i)
        test::run(m.agent->poller().pollCommand());
    const QString offline = QStringLiteral("서버에 연결할 수 없습니다 — 네트워크 확인 후 자동 재시도합니다. (") + m.server.baseUrl() + ")";
    EXPECT_EQ(m.historyCount(offline), 1);
    EXPECT_FALSE(m.agent->lastError().has_value());

    // The server comes back on the same port and knows the device again.
    mgmt_test::ServerProcess again;
    QString error;
    ASSERT_TRUE(again.start({"--port", QString::number(port)}, error)) << error.toStdString();
    mgmt_test::HttpClient admin(again.baseUrl());
    admin.post(QStringLiteral("/admin/install-codes"),
               {{"code", "BACK-1"}, {"answerOverride", {{"deviceId", m.deviceId.toStdString()}, {"token", m.token.toStdString()}}}});
    // Pairing with an answer override registers the device again under its old id and token, so
    // the agent's credentials work on the new server.
    admin.post(QStringLiteral("/agent/pair-by-install-code"), {{"installCode", "BACK-1"}});

    test::run(m.agent->poller().pollCommand());
    test::run(m.agent->poller().pollCommand());
    EXPECT_EQ(m.historyCount(QStringLiteral("서버 연결 복구됨")), 1);
    // After recovery there is one recovery note, and no second offline note is added.
    EXPECT_EQ(m.historyCount(offline), 1);
    EXPECT_FALSE(m.agent->api().serverOffline());
}

TEST(Polling, SchedulesKeepOnlyObjects)
{
    ManagedAgent m;
    ASSERT_NO_FATAL_FAILURE(m.startServer());
    ASSERT_NO_FATAL_FAILURE(m.createPairedAgent());
    m.admin->post(QStringLiteral("/admin/devices/") + m.deviceId + "/schedules",
                  {{"schedules", {{{"name", "Open"}, {"time", "09:00"}, {"weekdays", {1, 2, 3}}}, 5, "x"}}, {"venueName", "Hall A"}});
    test::run(m.agent->poller().refreshSchedules());
    ASSERT_EQ(m.agent->poller().schedules().size(), 1);
    EXPECT_EQ(m.agent->poller().schedules().first()["name"], "Open");
    EXPECT_EQ(m.agent->poller().scheduleVenueName(), u"Hall A");

    // A failing refresh keeps what was there and reports no error of its own.
    m.server.kill();
    // With the server gone, the refresh keeps the earlier list, sets no lastError and adds no
    // error-level history entry.
    test::run(m.agent->poller().refreshSchedules());
    EXPECT_EQ(m.agent->poller().schedules().size(), 1);
    EXPECT_FALSE(m.agent->lastError().has_value());
    for (const AgentHistoryEntry& e : m.agent->history())
        EXPECT_NE(e.level, u"error") << e.message.toStdString();
}

namespace {

// A server that accepts every connection, reads what it is sent and never answers.
class SilentServer : public QTcpServer {
public:
    SilentServer()
    {
        // Port 0 lets the OS pick a free port, which baseUrl reads back through serverPort.
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Drains every pending connection, because a single newConnection signal can stand for
            // several. `accepted` counts all connections ever made, `open` counts those still
            // connected.
            while (QTcpSocket* socket = nextPendingConnection()) {
                ++accepted;
                ++open;
                // Incoming data is read and thrown away, and nothing is ever written back. The
                // socket as context object disconnects these lambdas when it is deleted.
                connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
                connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    --open;
                    socket->deleteLater();
                });
            }
        });
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
    int accepted = 0;
    int open = 0;
};

// Counts this process's threads as the entries under /proc/self/task, so it only works on Linux.
int threadCount() { return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

} // namespace

// A server that accepts and never answers, under 2 s polling: every call ends at its deadline
// as an outage (noted once), a tick that finds the last poll still waiting is skipped, and the
// connections and threads stay few however long it lasts.
TEST(Polling, ASilentServerCostsAFewConnectionsAndThreadsNotOnePerTick)
{
    AgentClock::instance().setDelayScale(0.01); // a minute in 0.6 s; the 30 s deadline in 0.3 s
    SilentServer server;
    test::TempHome home;
    // A device id and token are preset, so the agent behaves as paired without a pairing step
    // against this server.
    home.writeConfig(QByteArray::fromStdString(Json{{"CMS_AGENT_API_URL", server.baseUrl().toStdString()},
                                                    {"CMS_AGENT_UPDATE_MANIFEST_URL", ""},
                                                    {"CMS_AGENT_BIND", "127.0.0.1"},
                                                    {"CMS_AGENT_PORT", "0"},
                                                    {"CMS_AGENT_RELAY_ENABLED", "0"},
                                                    {"CMS_AGENT_POLL_INTERVAL", "2"},
                                                    {"CMS_AGENT_DEVICE_ID", "DEV-1"},
                                                    {"CMS_AGENT_TOKEN", "TOK-1"}}
                                                   .dump()));
    SystemChannel channel;
    auto agent = std::make_unique<RemoteAgent>(channel);
    // The baseline is taken before start, so the bound below counts only the threads the agent
    // adds.
    const int threadsBefore = threadCount();
    test::run(agent->start());

    // Sampled while the "minutes" pass: until the server has seen ten calls give up.
    int mostOpen = 0;
    int mostThreads = 0;
    // Each check records the highest open-connection and thread counts seen, and stops once ten
    // connections have been accepted or 60 s have passed.
    const bool tenCalls = test::waitUntil(
        [&] {
            mostOpen = std::max(mostOpen, server.open);
            mostThreads = std::max(mostThreads, threadCount());
            return server.accepted >= 10;
        },
        std::chrono::seconds(60));
    ASSERT_TRUE(tenCalls) << server.accepted;
    // A deadline is an outage like any other: one quiet note, no error.
    int offlineNotes = 0;
    for (const AgentHistoryEntry& e : agent->history())
        offlineNotes += e.message.startsWith(u"서버에 연결할 수 없습니다 — ") ? 1 : 0;
    EXPECT_EQ(offlineNotes, 1);
    EXPECT_FALSE(agent->lastError().has_value());
    // The maxima were sampled already, so the bound checks below do not need a running agent.
    agent.reset();
    AgentClock::instance().reset();

    // One heartbeat, one schedules refresh and the odd screenshot log or alert at a time.
    EXPECT_LE(mostOpen, 4);
    EXPECT_LE(mostThreads - threadsBefore, 6);
}
