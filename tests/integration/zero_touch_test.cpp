// Pairing by a configured install code at start-up, against the reference management server, and
// the one-shot --pair form of the executable.
#include "agent_process.h"
#include "base/clock.h"
#include "managed_agent.h"
#include "network_namespace.h"
#include "server/pairing.h"
#include "server/zero_touch_pairing.h"

#include <gtest/gtest.h>

using namespace lumivo;
using namespace lumivo::test;
using namespace std::chrono_literals;

namespace {

// Fixture for pairing at start-up against the managed server. Each test builds its own server and
// agent through `m`, and TearDown resets the clock, so a test that sets the scale back to 1.0 does
// not carry it into the next test.
class ZeroTouch : public ::testing::Test {
protected:
    // Waits of 10 s and more run in tenths of a second.
    void SetUp() override { AgentClock::instance().setDelayScale(0.01); }
    void TearDown() override { AgentClock::instance().reset(); }

    // Starts the agent and collects what it would print on stderr.
    void start()
    {
        // The say hook is set before start(), so a line the first attempt prints is caught. The
        // tests expect `said` to stay empty unless the code is refused.
        m.agent->zeroTouch().setSay([this](const QString& line) { said << line; });
        run(m.agent->start());
    }
    bool waitPaired()
    {
        // Reads the stored config instead of the status, so the test waits for the pairing itself
        // to be saved. The 15 s limit keeps a stuck attempt from hanging the test.
        return waitUntil([this] { return m.agent->config()->paired(); }, 15s);
    }

    ManagedAgent m;
    QStringList said;
};

} // namespace

TEST_F(ZeroTouch, PairsOnTheFirstStart)
{
    // With real delays a second attempt would come too late for the waits below, so attempts() ==
    // 1 shows the first attempt was the one that paired.
    AgentClock::instance().setDelayScale(1.0); // the real connect time-out: one attempt must do
    ASSERT_NO_FATAL_FAILURE(m.startServer({"--install-code", "FLEET-1"}));
    // The server issued the code in upper case and the agent is given it in lower case. Pairing
    // still succeeds, so the code is matched without regard to case.
    m.createAgent({{"CMS_AGENT_INSTALL_CODE", "fleet-1"}, {"CMS_AGENT_DEVICE_NAME", "Hall 3"}});
    start();
    ASSERT_TRUE(waitPaired());
    // Waits for both Online and the pairing task to end, so attempts() is read only after the loop
    // has stopped.
    ASSERT_TRUE(waitUntil([this] { return m.agent->status() == AgentStatus::Online && !m.agent->zeroTouch().running(); }));
    EXPECT_EQ(m.agent->zeroTouch().attempts(), 1);
    // The console's flow: its history line and its restart.
    EXPECT_EQ(m.historyCount(QStringLiteral("Hall 3 페어링되었습니다.")), 1);
    // The restart line shows that zero-touch pairing goes through the same restart step as pairing
    // from the console.
    EXPECT_EQ(m.historyCount(QStringLiteral("Agent 재시작")), 1);
    EXPECT_TRUE(said.isEmpty());
    const Json devices = m.admin->get(QStringLiteral("/admin/devices")).json["devices"];
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0]["deviceName"], "Hall 3");
}

TEST_F(ZeroTouch, ServerDownAtFirstPairsOnALaterAttemptWithAGrowingWait)
{
    // A port where the server will be: taken once, then freed.
    ASSERT_NO_FATAL_FAILURE(m.startServer());
    // The port is kept so that the server started later listens at the address the agent was
    // already set up with.
    const QString port = QString::number(m.server.port());
    m.createAgent({{"CMS_AGENT_INSTALL_CODE", "FLEET-2"}});
    // Killed after createAgent, so the agent keeps pointing at a port where nothing listens.
    m.server.kill();

    start();
    // Three failed attempts while unpaired show the loop keeps retrying, and the status stays
    // Pairing the whole time.
    ASSERT_TRUE(waitUntil([this] { return m.agent->zeroTouch().attempts() >= 3; }, 15s));
    EXPECT_FALSE(m.agent->config()->paired());
    EXPECT_EQ(m.agent->status(), AgentStatus::Pairing);
    ASSERT_NO_FATAL_FAILURE(m.startServer({"--port", port, "--install-code", "FLEET-2"}));
    ASSERT_TRUE(waitPaired());

    const std::vector<std::chrono::seconds>& waits = m.agent->zeroTouch().waits();
    ASSERT_GE(waits.size(), 2u);
    for (size_t i = 0; i < waits.size(); ++i)
        EXPECT_EQ(waits[i], std::min<std::chrono::seconds>(10s * (1 << std::min<size_t>(i, 10)), 600s)) << i;
    int retryLines = 0;
    for (const AgentHistoryEntry& e : m.agent->history()) {
        if (!e.message.startsWith(QStringLiteral("설치코드 자동 페어링: ")))
            continue;
        ++retryLines;
        EXPECT_EQ(e.level, u"warn");
    }
    // Each recorded wait must match exactly one warn-level history line, so no retry goes
    // unlogged.
    EXPECT_EQ(retryLines, static_cast<int>(waits.size()));
    EXPECT_TRUE(said.isEmpty());
}

TEST_F(ZeroTouch, ARefusedCodeStopsForGoodWithOneLine)
{
    AgentClock::instance().setDelayScale(1.0);
    ASSERT_NO_FATAL_FAILURE(m.startServer({"--install-code", "FLEET-3"}));
    m.createAgent({{"CMS_AGENT_INSTALL_CODE", "NOT-ISSUED"}});
    start();
    // One attempt with the task no longer running shows that a refused code is not retried.
    ASSERT_TRUE(waitUntil([this] { return m.agent->zeroTouch().attempts() == 1 && !m.agent->zeroTouch().running(); }));
    const QString line = QStringLiteral("페어링 실패: invalid install code");
    EXPECT_EQ(m.historyCount(line), 1);
    // The refusal is expected as the first history entry, at error level, and as the only line
    // printed on stderr.
    EXPECT_EQ(m.agent->history().first().message, line);
    EXPECT_EQ(m.agent->history().first().level, u"error");
    EXPECT_EQ(said, QStringList{line});

    // A restart does not try the refused code again.
    run(m.agent->restart());
    // The refusal is remembered across a restart: pairing is no longer wanted, and the attempt
    // count and history line stay unchanged.
    EXPECT_FALSE(m.agent->zeroTouch().wanted());
    EXPECT_EQ(m.agent->zeroTouch().attempts(), 1);
    EXPECT_EQ(m.historyCount(line), 1);
}

TEST_F(ZeroTouch, TheWaitDoublesUpToTenMinutes)
{
    TempHome home;
    home.writeConfig(R"({"CMS_AGENT_INSTALL_CODE":"X","CMS_AGENT_UPDATE_MANIFEST_URL":""})");
    SystemChannel channel;
    RemoteAgent agent(channel);
    agent.reloadConfig();
    // A scale of 0.0001 turns waits of up to 600 s into a fraction of a second.
    AgentClock::instance().setDelayScale(0.0001);
    int calls = 0;
    // The injected pair function stands in for the network call. It counts calls and throws a
    // PairingError carrying an HTTP status: 503 for the first eight calls, then 400.
    ZeroTouchPairing zeroTouch(agent, [&calls](const QString&, const QString&) -> QCoro::Task<> {
        // A server error until the ninth attempt, then a refusal.
        if (++calls < 9)
            throw PairingError(503, QStringLiteral("Service Unavailable"));
        throw PairingError(400, QStringLiteral("invalid install code"));
        co_return;
    });
    // run() returns only once the 400 refusal has ended the loop.
    run(zeroTouch.run());
    EXPECT_EQ(calls, 9);
    // Nine calls give eight waits, because no wait follows the final refusal. The wait doubles
    // from 10 s to 320 s, then 640 s is capped at 600 s for the last two.
    EXPECT_EQ(zeroTouch.waits(), (std::vector<std::chrono::seconds>{10s, 20s, 40s, 80s, 160s, 320s, 600s, 600s}));
}

namespace {

class PairCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test is skipped, with the reason given, when no network namespace can be created.
        if (!ns.created())
            GTEST_SKIP() << NetworkNamespace::unavailableReason().toStdString();
        // The server is started inside the namespace so that agent processes started in the same
        // namespace can reach it.
        server.setLauncher(insideNamespace(ns));
        QString error;
        ASSERT_TRUE(server.start({"--install-code", "TECH-1"}, error)) << error.toStdString();
    }

    // Runs `lumivo-remote-agent --pair CODE --server URL` to its end.
    std::unique_ptr<AgentProcess> pair(const QString& code, const QString& url)
    {
        // Each call starts a fresh process. If the process does not exit, that is recorded as a
        // failure, but the process is still returned so its exit code and output can be checked.
        auto process = std::make_unique<AgentProcess>(ns, headlessAgentEnvironment());
        process->start({QStringLiteral("--pair"), code, QStringLiteral("--server"), url});
        EXPECT_TRUE(process->waitForExit());
        return process;
    }

    TempHome home;
    NetworkNamespace ns{QStringLiteral("agent")};
    mgmt_test::ServerProcess server;
};

} // namespace

TEST_F(PairCommand, PrintsTheDeviceIdNeverTheToken)
{
    // The code is again given in lower case against the upper-case code the server issued.
    const auto process = pair(QStringLiteral("tech-1"), server.baseUrl());
    EXPECT_EQ(process->process().exitCode(), 0) << process->standardError().toStdString();
    const Json file = Json::parse(home.readConfig().toStdString(), nullptr, false);
    const QString deviceId = QString::fromStdString(file.value("CMS_AGENT_DEVICE_ID", std::string()));
    const QString token = QString::fromStdString(file.value("CMS_AGENT_TOKEN", std::string()));
    ASSERT_FALSE(deviceId.isEmpty());
    ASSERT_FALSE(token.isEmpty());
    // Standard output must hold the device id and a newline and nothing else. The token saved in
    // the config must never appear on stderr.
    EXPECT_EQ(process->standardOutput(), deviceId + u'\n');
    EXPECT_FALSE(process->standardError().contains(token));
    // The API URL written to the config is the one passed with --server.
    EXPECT_EQ(file.value("CMS_AGENT_API_URL", std::string()), server.baseUrl().toStdString());
}

TEST_F(PairCommand, ExitCodesTellARefusalFromAnUnreachableServer)
{
    const auto refused = pair(QStringLiteral("WRONG"), server.baseUrl());
    // A refused code exits with 1 and prints nothing on stdout.
    EXPECT_EQ(refused->process().exitCode(), 1);
    EXPECT_TRUE(refused->standardError().contains(QStringLiteral("pairing failed: invalid install code")))
        << refused->standardError().toStdString();
    EXPECT_TRUE(refused->standardOutput().isEmpty());

    const auto unreachable = pair(QStringLiteral("TECH-1"), QStringLiteral("http://127.0.0.1:9"));
    // Exit code 3 tells an unreachable server apart from a refusal, which exits with 1.
    EXPECT_EQ(unreachable->process().exitCode(), 3) << unreachable->standardError().toStdString();
    EXPECT_TRUE(unreachable->standardError().contains(QStringLiteral("pairing failed: ")));
    // A failed pairing writes no token: the config file is either empty or has no token key.
    EXPECT_TRUE(home.readConfig().isEmpty() || !home.readConfig().contains("CMS_AGENT_TOKEN"));
}
