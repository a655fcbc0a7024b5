/*
 * Drives a RemoteAgent through start, restart, pairing, settings changes and host events, then
 * checks the single-instance lock and the start-up manifest check. Most tests write a config into
 * a TempHome, build the agent over a SystemChannel, wait for its start with test::run, and read
 * status, history and timer state. CountingAgent swaps every timer's work for a counter, so the
 * tests see which timers run and how often without doing real work. Agent history is newest first,
 * so messages() reverses it to read in order.
 */
#include "base/background_tasks.h"
#include "canned_http_server.h"
#include "channel/system_channel.h"
#include "app/remote_agent.h"
#include "app/single_instance.h"
#include "l10n/i18n.h"
#include "lan/local_api.h"
#include "test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace lumivo;
using lumivo::test::ScopedEnv;
using lumivo::test::TempHome;

namespace {

// active() and the counting tasks look only at these six ids, so a timer left out of this list
// would go unseen by every test below.
constexpr TimerId kAllTimers[] = {TimerId::Watchdog,      TimerId::Poll,   TimerId::Schedule,
                                  TimerId::ScreenshotLog, TimerId::Update, TimerId::Link};

// An agent whose every timer has work that counts its runs.
struct CountingAgent {
    // Declared before the agent because the agent is built with this channel; members are built in
    // order and destroyed in reverse.
    SystemChannel channel;
    RemoteAgent agent{channel};
    // operator[] inserts a zero count on first use, so a timer that never ran reads as 0.
    std::map<TimerId, int> runs;

    CountingAgent()
    {
        // The tasks are set before start(), so the immediate first run at start is counted.
        for (TimerId id : kAllTimers)
            agent.setTimerTask(id, [this, id] { ++runs[id]; });
    }
    std::set<TimerId> active() const
    {
        std::set<TimerId> result;
        for (TimerId id : kAllTimers) {
            if (agent.timers().isActive(id))
                result.insert(id);
        }
        return result;
    }
};

// history() is newest first (the tests read the latest entry from first()); prepending each entry
// gives oldest first, so first() is the start message and last() the latest.
QStringList messages(const RemoteAgent& agent)
{
    QStringList result;
    for (const AgentHistoryEntry& e : agent.history())
        result.prepend(e.message);
    return result;
}

} // namespace

TEST(Lifecycle, TimersFollowPairingCommandPollingAndManifest)
{
    struct Case {
        const char* config;
        std::set<TimerId> expected;
    };
    // An empty manifest URL leaves the update timer off; a device id with a token adds poll,
    // schedule and screenshot log; command polling switched off drops only the poll.
    const Case cases[] = {
        {R"({"CMS_AGENT_UPDATE_MANIFEST_URL":""})", {TimerId::Watchdog, TimerId::Link}},
        // A manifest on a closed loopback port: the start-up check fails quietly, on this machine.
        {R"({"CMS_AGENT_UPDATE_MANIFEST_URL":"http://127.0.0.1:9/m.json"})",
         {TimerId::Watchdog, TimerId::Link, TimerId::Update}},
        {R"({"CMS_AGENT_DEVICE_ID":"D1","CMS_AGENT_TOKEN":"T","CMS_AGENT_UPDATE_MANIFEST_URL":"","CMS_AGENT_POLL_INTERVAL":"2"})",
         {TimerId::Watchdog, TimerId::Link, TimerId::Poll, TimerId::Schedule, TimerId::ScreenshotLog}},
        {R"({"CMS_AGENT_DEVICE_ID":"D1","CMS_AGENT_TOKEN":"T","CMS_AGENT_COMMAND_ENABLED":"0",
             "CMS_AGENT_UPDATE_MANIFEST_URL":"http://127.0.0.1:9/m.json"})",
         {TimerId::Watchdog, TimerId::Link, TimerId::Schedule, TimerId::ScreenshotLog, TimerId::Update}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        TempHome home;
        Json config = Json::parse(c.config);
        // Port "0" lets the LAN API take any free port, so parallel runs do not collide.
        config["CMS_AGENT_BIND"] = "127.0.0.1";
        config["CMS_AGENT_PORT"] = "0";
        // Nothing may leave this machine: no relay, and a server address on loopback.
        config["CMS_AGENT_RELAY_ENABLED"] = "0";
        config["CMS_AGENT_API_URL"] = "http://127.0.0.1:9";
        home.writeConfig(QByteArray::fromStdString(config.dump()));
        CountingAgent counting;
        test::run(counting.agent.start());
        EXPECT_EQ(counting.active(), c.expected);
        // The timers actually running must match what plannedTimers derives from the loaded
        // config.
        EXPECT_EQ(plannedTimers(*counting.agent.config()), c.expected);
        // Each started task ran once at once, but the poll: its first run comes at a random point of
        // its first period, so machines started together do not poll in step.
        for (TimerId id : c.expected) {
            // The poll's first run is random within its period, so it is waited for, up to 10 s,
            // rather than counted at once.
            if (id == TimerId::Poll)
                EXPECT_TRUE(test::waitUntil([&] { return counting.runs[id] >= 1; }, std::chrono::seconds(10)));
            else
                EXPECT_EQ(counting.runs[id], 1);
        }
    }
}

TEST(Lifecycle, UnpairedStartEndsInPairingWithItsHistory)
{
    TempHome home;
    home.writeConfig(R"({"CMS_AGENT_BIND":"127.0.0.1","CMS_AGENT_PORT":"0"})");
    CountingAgent counting;
    RemoteAgent& agent = counting.agent;
    // The spy is attached before start() so it counts the changed signals emitted while starting.
    QSignalSpy changes(&agent, &RemoteAgent::changed);
    test::run(agent.start());
    EXPECT_EQ(agent.status(), AgentStatus::Pairing);
    EXPECT_FALSE(agent.lastError().has_value());
    const QStringList log = messages(agent);
    // At least the start, config folder, address and pairing-wait entries are expected.
    ASSERT_GE(log.size(), 4);
    EXPECT_EQ(log.first(), u"Agent 시작");
    EXPECT_EQ(log.at(1), QStringLiteral("설정 폴더: ") + home.configDir());
    ASSERT_TRUE(agent.localApi().httpPort().has_value());
    // With no current IP the message shows "-" in its place.
    EXPECT_TRUE(log.contains(QStringLiteral("현재 IP ") + agent.currentIp().value_or(QStringLiteral("-")) + " · 포트 " +
                             QString::number(*agent.localApi().httpPort())));
    EXPECT_EQ(log.last(), u"설치코드 페어링 대기");
    EXPECT_EQ(agent.history().first().level, u"info");
    EXPECT_GT(changes.count(), 0);
}

TEST(Lifecycle, PairingAndRestartAddTheServerTimersAndKeepHistory)
{
    TempHome home;
    home.writeConfig(R"({"CMS_AGENT_UPDATE_MANIFEST_URL":"","CMS_AGENT_PORT":"0","CMS_AGENT_BIND":"127.0.0.1"})");
    CountingAgent counting;
    RemoteAgent& agent = counting.agent;
    test::run(agent.start());
    EXPECT_EQ(counting.active(), (std::set<TimerId>{TimerId::Watchdog, TimerId::Link}));
    // Taken after the first start, so the check below proves the restart added entries rather than
    // replacing the history.
    const int before = agent.history().size();

    home.writeConfig(R"({"CMS_AGENT_UPDATE_MANIFEST_URL":"","CMS_AGENT_PORT":"0","CMS_AGENT_BIND":"127.0.0.1",
                        "CMS_AGENT_RELAY_ENABLED":"0","CMS_AGENT_DEVICE_ID":"D1","CMS_AGENT_TOKEN":"T"})");
    // restart() reads the rewritten config; with a device id and token the agent comes up Online
    // with the server timers.
    test::run(agent.restart());
    EXPECT_EQ(agent.status(), AgentStatus::Online);
    EXPECT_EQ(counting.active(), (std::set<TimerId>{TimerId::Watchdog, TimerId::Link, TimerId::Poll, TimerId::Schedule,
                                                    TimerId::ScreenshotLog}));
    EXPECT_GT(agent.history().size(), before);
    EXPECT_TRUE(messages(agent).contains(u"Agent 재시작"));
    EXPECT_EQ(messages(agent).last(), u"Agent 온라인");
    // Timers were replaced, not stacked: the watchdog ran once per start.
    EXPECT_EQ(counting.runs[TimerId::Watchdog], 2);
}

TEST(Lifecycle, BadBindAddressEndsInTheErrorStatus)
{
    TempHome home;
    // An unparsable bind address from the environment makes start() fail: status Error, the
    // variable named in lastError, the failure as the newest history entry, and no timer running.
    ScopedEnv bind("CMS_AGENT_BIND", QByteArray("not-an-address"));
    CountingAgent counting;
    test::run(counting.agent.start());
    EXPECT_EQ(counting.agent.status(), AgentStatus::Error);
    ASSERT_TRUE(counting.agent.lastError().has_value());
    EXPECT_TRUE(counting.agent.lastError()->contains(u"CMS_AGENT_BIND"));
    EXPECT_EQ(counting.agent.history().first().level, u"error");
    EXPECT_EQ(counting.agent.history().first().message, QStringLiteral("시작 실패: ") + *counting.agent.lastError());
    EXPECT_TRUE(counting.active().empty());
}

TEST(Lifecycle, SettingsOperationsSaveReloadAndLog)
{
    TempHome home;
    SystemChannel channel;
    RemoteAgent agent(channel);
    agent.setConsentRequired(true); // nothing loaded yet: nothing happens
    EXPECT_TRUE(home.readConfig().isEmpty());

    test::run(agent.start());
    agent.setConsentRequired(true);
    agent.setCodeRequired(true);
    EXPECT_TRUE(agent.config()->consentRequired);
    EXPECT_TRUE(agent.config()->codeRequired);
    // The newest entry comes from the last call, setCodeRequired.
    EXPECT_EQ(agent.history().first().message, u"현장 코드 2차인증을 켰습니다.");
    EXPECT_EQ(agent.history().first().level, u"ok");

    // The mode is trimmed and lower-cased; a blank URL leaves the example address in place without
    // marking a server as set.
    agent.setRemoteSettings(QStringLiteral("  "), QStringLiteral(" INTERNAL "));
    EXPECT_EQ(agent.config()->remoteMode, u"internal");
    EXPECT_EQ(agent.config()->internalApiUrl, u"http://192.168.0.10:8012");
    EXPECT_EQ(agent.history().first().message, u"원격 설정 저장: 모드=internal, 내부서버=http://192.168.0.10:8012");
    EXPECT_FALSE(agent.config()->internalApiUrlSet) << "the example address is not saved as a server";
    // The trailing "/api/" is cut from the address, and a mode other than internal becomes
    // external.
    agent.setRemoteSettings(QStringLiteral("http://10.0.0.9:8012/api/"), QStringLiteral("other"));
    EXPECT_EQ(agent.config()->remoteMode, u"external");
    EXPECT_EQ(agent.config()->internalApiUrl, u"http://10.0.0.9:8012");
    EXPECT_TRUE(agent.config()->internalApiUrlSet);
    agent.setRemoteSettings(QStringLiteral(" "), QStringLiteral("external"));
    EXPECT_EQ(agent.config()->internalApiUrl, u"http://10.0.0.9:8012") << "a blank field keeps the configured one";

    // The language lives in the I18n singleton, so it is saved and put back at the end so later
    // tests are not left in Japanese.
    const AppLang saved = I18n::instance().lang();
    agent.setLanguage(AppLang::ja);
    EXPECT_EQ(agent.config()->language, u"ja");
    EXPECT_EQ(I18n::instance().lang(), AppLang::ja);
    I18n::instance().setLang(saved);
}

TEST(Lifecycle, SettingsWriteFailureKeepsTheRecord)
{
    TempHome home;
    SystemChannel channel;
    RemoteAgent agent(channel);
    test::run(agent.start());
    // HOME and the working directory both point at /proc/self, where the config cannot be written;
    // the failed save throws AgentError and the in-memory value stays false.
    ScopedEnv unwritableHome("HOME", QByteArray("/proc/self"));
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(QStringLiteral("/proc/self"));
    EXPECT_THROW(agent.setConsentRequired(true), AgentError);
    // Restored at once, before the checks, so later tests run in the original directory.
    QDir::setCurrent(cwd);
    EXPECT_FALSE(agent.config()->consentRequired);
}

TEST(Lifecycle, HostEventsSetTheWindowFlags)
{
    SystemChannel channel;
    RemoteAgent agent(channel);
    // Registered twice on purpose; two trayOpenWindow calls below still give one changed signal,
    // since the second finds the window already open.
    agent.registerNativeHandlers();
    agent.registerNativeHandlers();
    QSignalSpy changes(&agent, &RemoteAgent::changed);

    EXPECT_EQ(channel.callAgent(QStringLiteral("trayOpenWindow")).value, Json(true));
    EXPECT_EQ(channel.callAgent(QStringLiteral("trayOpenWindow")).value, Json(true));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(agent.homeWindowOpen());

    EXPECT_EQ(channel.callAgent(QStringLiteral("trayOpenSettings")).value, Json(true));
    EXPECT_TRUE(agent.settingsOpen());
    // One windowHidden clears both flags with a single signal (the count goes from 2 to 3), and a
    // second one changes nothing.
    EXPECT_EQ(channel.callAgent(QStringLiteral("windowHidden")).value, Json(true));
    EXPECT_FALSE(agent.homeWindowOpen());
    EXPECT_FALSE(agent.settingsOpen());
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(channel.callAgent(QStringLiteral("windowHidden")).value, Json(true));
    EXPECT_EQ(changes.count(), 3);

    // Event names match case-sensitively; an unknown name answers null.
    EXPECT_TRUE(channel.callAgent(QStringLiteral("TrayOpenWindow")).value.is_null());
    EXPECT_TRUE(channel.callAgent(QStringLiteral("somethingElse")).value.is_null());
}

namespace {

// Reads the kernel's IPv4 socket table; an unreadable file counts as not listening, so the
// caller's wait times out.
bool loopbackListening(quint16 port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray local = "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    // "0A" is the kernel's code for a socket in the LISTEN state.
    constexpr char kListen[] = "0A";
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // After simplified(), field 0 is the slot number, field 1 the local address and field 3
        // the state; the header line never matches.
        if (fields.size() > 3 && fields[1] == local && fields[3] == kListen)
            return true;
    }
    return false;
}

} // namespace

// Launches the real host binary twice with the offscreen platform, so no display is needed.
TEST(Lifecycle, SecondCopyExitsAtOnceAndTheFirstKeepsItsLock)
{
    TempHome home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("CMS_AGENT_BIND"), QStringLiteral("127.0.0.1"));
    env.insert(QStringLiteral("CMS_AGENT_PORT"), QStringLiteral("0"));

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(LUMIVO_HOST_BINARY), {});
    ASSERT_TRUE(first.waitForStarted());
    // The first copy holds the lock once the port listens. Read the kernel's socket table rather
    // than connecting: the port is in the ephemeral range, and a connection tried before anybody
    // listens can connect to itself and hold the port for a minute.
    ASSERT_TRUE(test::waitUntil([] { return loopbackListening(kSingleInstancePort); }, std::chrono::seconds(10)));

    QProcess second;
    second.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    second.start(QStringLiteral(LUMIVO_HOST_BINARY), {});
    // The second copy must end by itself, exit normally with code 0, print nothing and take under
    // 5 s.
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardOutput().isEmpty());
    EXPECT_LT(clock.elapsed(), 5000);

    // The first copy is still running after the second has left, so the lock was not taken from
    // it.
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    first.waitForFinished(5000);
}

// The start-up check of the update manifest is the update timer's first run: the manifest is
// fetched once, not once by the timer and once more beside it.
TEST(Lifecycle, StartFetchesTheManifestOnce)
{
    test::CannedHttpServer server;
    // The canned server answers the manifest with a version, so the check completes instead of
    // failing.
    server.answer("/m.json", 200, R"({"version":"1.2.5"})");
    TempHome home;
    home.writeConfig(QByteArray::fromStdString(Json{{"CMS_AGENT_BIND", "127.0.0.1"},
                                                    {"CMS_AGENT_PORT", "0"},
                                                    {"CMS_AGENT_RELAY_ENABLED", "0"},
                                                    {"CMS_AGENT_API_URL", "http://127.0.0.1:9"},
                                                    {"CMS_AGENT_UPDATE_MANIFEST_URL", (server.baseUrl() + "/m.json").toStdString()}}
                                                   .dump()));
    SystemChannel channel;
    RemoteAgent agent(channel);
    test::run(agent.start());
    // Waits for the first fetch before waiting on the background work, so the count is not read
    // before the check has begun.
    ASSERT_TRUE(test::waitUntil([&] { return !server.requests().isEmpty(); }));
    // Both checks, had there been two, were started with the timers and end with the background work.
    ASSERT_TRUE(agent.background().waitIdle(std::chrono::seconds(10)));
    EXPECT_EQ(server.requests().size(), 1);
}
