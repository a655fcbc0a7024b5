// The real agent as a user starts it: the start-up line, a second launch, a port held by chance,
// a quit. Each test runs the agent in a network namespace of its own, where the lock port is its.
#include "agent_process.h"
#include "channel/system_channel.h"
#include "app/remote_agent.h"
#include "app/single_instance.h"
#include "base/clock.h"
#include "app/startup_report.h"
#include "network_namespace.h"
#include "port_held_by_chance.h"
#include "test_support.h"
#include "lan/local_api.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <sys/stat.h>
#include <gtest/gtest.h>

using namespace lumivo;
using namespace lumivo::test;

namespace {

class RealAgent : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test is skipped, with the reason, when no network namespace can be created.
        if (!ns.created())
            GTEST_SKIP() << NetworkNamespace::unavailableReason().toStdString();
    }
    TempHome home;
    NetworkNamespace ns{QStringLiteral("agent")};
};

} // namespace

TEST_F(RealAgent, StartupLineThenASecondCopySaysWhoRunsAndExitsZero)
{
    AgentProcess first(ns, headlessAgentEnvironment());
    first.start();
    // Waits for the first newline; the whole start-up line must fit on it, which the newline count
    // below confirms.
    ASSERT_TRUE(first.waitForOutput(QStringLiteral("\n"))) << first.standardError().toStdString();
    const QString line = first.standardOutput().trimmed();
    EXPECT_TRUE(line.startsWith(QStringLiteral("lumivo-remote-agent " LUMIVO_AGENT_VERSION))) << line.toStdString();
    // The port must be a positive number written without a leading zero.
    EXPECT_TRUE(line.contains(QRegularExpression(QStringLiteral("LAN API http://127\\.0\\.0\\.1:[1-9][0-9]*"))))
        << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("config ") + home.configFile())) << line.toStdString();
    // The home holds no pairing, so the line says how to pair.
    EXPECT_TRUE(line.contains(QStringLiteral("not paired: run lumivo-remote-agent --pair CODE"))) << line.toStdString();
    EXPECT_EQ(line.count(u'\n'), 0);

    AgentProcess second(ns, headlessAgentEnvironment());
    second.start();
    ASSERT_TRUE(second.waitForExit());
    EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process().exitCode(), 0);
    // The second copy prints nothing on stdout. Its stderr names the first copy's pid, and it
    // exits 0 on its own while the first keeps running.
    EXPECT_TRUE(second.standardOutput().isEmpty());
    EXPECT_TRUE(second.standardError().contains(
        QStringLiteral("another copy is running (pid %1); it shows its console now").arg(first.process().processId())))
        << second.standardError().toStdString();
    EXPECT_EQ(first.process().state(), QProcess::Running);
}

TEST_F(RealAgent, APortHeldByChanceIsWaitedOutNotTakenForACopy)
{
    // Binds the single-instance port inside the namespace before the agent starts.
    auto holder = PortHeldByChance::hold(ns, kSingleInstancePort);
    ASSERT_TRUE(holder);
    AgentProcess agent(ns, headlessAgentEnvironment());
    agent.start();
    // The agent keeps running and waits rather than exiting or printing its start-up line.
    ASSERT_TRUE(agent.waitForError(QStringLiteral("is held by another program; waiting for it to let go")))
        << agent.standardError().toStdString();
    EXPECT_EQ(agent.process().state(), QProcess::Running);
    EXPECT_TRUE(agent.standardOutput().isEmpty());

    // Releasing the port lets the waiting agent start and print " up · ".
    holder.reset();
    ASSERT_TRUE(agent.waitForOutput(QStringLiteral(" up · "))) << agent.standardError().toStdString();
    EXPECT_TRUE(agent.standardError().contains(QStringLiteral("the port is free again; starting")));
}

// A program that keeps the lock port for good is waited out for a bounded time only: the launch
// then gives up with the reason instead of waiting for ever.
TEST(StartupLock, AForeignHolderIsWaitedOutForABoundedTimeThenTheLaunchGivesUp)
{
    AgentClock::instance().setDelayScale(0.01); // the 30 s wait in 0.3 s
    // A free port is held instead of the lock port, so this test needs no namespace.
    const auto holder = PortHeldByChance::holdFreePort();
    ASSERT_TRUE(holder);
    SingleInstanceLock lock;
    QStringList said;
    const LockClaim claim =
        claimLock(lock, holder->port(), InstanceRequest::Show, std::nullopt, [&](const QString& line) { said << line; });
    // Reset before the checks so the scaled clock does not outlast a failed expectation.
    AgentClock::instance().reset();
    EXPECT_EQ(claim, LockClaim::PortBlocked);
    // Exactly two lines: the waiting notice, and the give-up message with the port and the 30 s
    // bound.
    ASSERT_EQ(said.size(), 2) << said.join(" | ").toStdString();
    EXPECT_TRUE(said[0].endsWith(u"is held by another program; waiting for it to let go"));
    EXPECT_EQ(said[1], QStringLiteral("127.0.0.1:%1 is still held by another program after 30 s; exiting without starting "
                                      "(free the port, or reserve it with net.ipv4.ip_local_reserved_ports)")
                           .arg(holder->port()));
}

TEST_F(RealAgent, QuitFromAnotherLaunchEndsTheRunningCopy)
{
    AgentProcess running(ns, headlessAgentEnvironment());
    running.start();
    ASSERT_TRUE(running.waitForOutput(QStringLiteral(" up · ")));

    AgentProcess quit(ns, headlessAgentEnvironment());
    // The quitting launch exits 0 and says so, and the running copy then exits normally with code
    // 0.
    quit.start({QStringLiteral("--quit")});
    ASSERT_TRUE(quit.waitForExit());
    EXPECT_EQ(quit.process().exitCode(), 0);
    EXPECT_TRUE(quit.standardError().contains(QStringLiteral("quits"))) << quit.standardError().toStdString();
    ASSERT_TRUE(running.waitForExit());
    EXPECT_EQ(running.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(running.process().exitCode(), 0);
}

TEST_F(RealAgent, RequestsWithoutTheUsersKeyAreRefused)
{
    AgentProcess running(ns, headlessAgentEnvironment());
    running.start();
    ASSERT_TRUE(running.waitForOutput(QStringLiteral(" up · ")));

    // Another user's launch: another home, holding a key of its own.
    TempHome otherUser;
    QDir().mkpath(otherUser.configDir());
    QFile key(SingleInstanceLock::keyFile(otherUser.configDir()));
    ASSERT_TRUE(key.open(QIODevice::WriteOnly));
    // A fixed 48-character key that the running copy did not make.
    key.write("0123456789abcdef0123456789abcdef0123456789abcdef");
    key.close();
    AgentProcess quit(ns, headlessAgentEnvironment());
    quit.start({QStringLiteral("--quit")});
    ASSERT_TRUE(quit.waitForExit());
    // The request is refused with exit code 1, and the running copy stays up.
    EXPECT_EQ(quit.process().exitCode(), 1);
    EXPECT_TRUE(quit.standardError().contains(QStringLiteral("refused to quit"))) << quit.standardError().toStdString();
    EXPECT_EQ(running.process().state(), QProcess::Running);
}

TEST_F(RealAgent, LogsToItsFileOrUnderSystemdToTheJournal)
{
    // Yields an empty array when the file cannot be opened, so waitUntil keeps polling until the
    // file appears.
    auto contents = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QString file = home.path() + QStringLiteral("/.local/state/lumivo-remote-agent/agent.log");
    {
        AgentProcess agent(ns, headlessAgentEnvironment());
        agent.start();
        ASSERT_TRUE(agent.waitForOutput(QStringLiteral(" up · "))) << agent.standardError().toStdString();
        EXPECT_TRUE(agent.standardOutput().contains(QStringLiteral(" · log ") + file))
            << agent.standardOutput().toStdString();
        // The file log opens with a notice line naming the agent and its version.
        EXPECT_TRUE(waitUntil(
            [&] { return contents(file).contains(" notice lumivo-remote-agent " LUMIVO_AGENT_VERSION); }))
            << contents(file).toStdString();
    }
    // Removed so the check at the end can show that the journal run writes no log file.
    ASSERT_TRUE(QFile::remove(file));

    // systemd names the stream it holds stderr with; here a file stands in for the journal.
    const QString journal = home.path() + QStringLiteral("/journal");
    ASSERT_TRUE(QFile(journal).open(QIODevice::WriteOnly));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(journal).constData(), &st), 0);
    QProcessEnvironment env = headlessAgentEnvironment();
    // JOURNAL_STREAM is set to the device and inode of the file that stderr is appended to, so the
    // agent finds its stderr to be the journal stream.
    env.insert(QStringLiteral("JOURNAL_STREAM"), QStringLiteral("%1:%2").arg(st.st_dev).arg(st.st_ino));
    AgentProcess agent(ns, env);
    agent.process().setStandardErrorFile(journal, QIODevice::Append);
    agent.start({QStringLiteral("--log-level"), QStringLiteral("info")});
    ASSERT_TRUE(agent.waitForOutput(QStringLiteral(" up · "))) << contents(journal).toStdString();
    EXPECT_TRUE(agent.standardOutput().contains(QStringLiteral(" · log the journal")));
    // "<5>" is the syslog notice level, the same level the file log used for this line.
    EXPECT_TRUE(waitUntil(
        [&] { return contents(journal).contains("\n<5>lumivo-remote-agent " LUMIVO_AGENT_VERSION); }))
        << contents(journal).toStdString();
    EXPECT_FALSE(QFile::exists(file));
}

TEST(LaunchOptions, HelpVersionAndBadUsage)
{
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* out;
        const char* err;
    };
    // Version and help exit 0. Usage errors exit 2 with a message on stderr, and a bad or missing
    // --log-level value gives the same message.
    const Case cases[] = {
        {{QStringLiteral("--version")}, 0, "lumivo-remote-agent " LUMIVO_AGENT_VERSION, ""},
        {{QStringLiteral("--help")}, 0, "--pair CODE", ""},
        {{QStringLiteral("--pair")}, 2, "", "--pair needs an install code"},
        {{QStringLiteral("--server"), QStringLiteral("http://x")}, 2, "", "--server only goes with --pair"},
        {{QStringLiteral("--bogus")}, 2, "", "unknown argument: --bogus"},
        {{QStringLiteral("--log-level"), QStringLiteral("loud")}, 2, "", "--log-level needs error, warn, info or debug"},
        {{QStringLiteral("--log-level")}, 2, "", "--log-level needs error, warn, info or debug"},
        {{QStringLiteral("--help")}, 0, "--log-level LEVEL", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        QProcess process;
        // Runs the host binary directly, outside any namespace, once per case.
        process.start(QStringLiteral(LUMIVO_HOST_BINARY), c.arguments);
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitCode(), c.exitCode);
        EXPECT_TRUE(QString::fromLocal8Bit(process.readAllStandardOutput()).contains(QString::fromUtf8(c.out)));
        EXPECT_TRUE(QString::fromLocal8Bit(process.readAllStandardError()).contains(QString::fromUtf8(c.err)));
    }
}

TEST(StartupLine, SaysWhatRunsWhereAndWhatToDoNext)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> config;
        QStringList expected;
    };
    const Case cases[] = {
        {"paired", {}, {QStringLiteral("paired as D1 with http://127.0.0.1:9")}},
        {"unpaired",
         {{"CMS_AGENT_DEVICE_ID", ""}},
         {QStringLiteral("not paired: run lumivo-remote-agent --pair CODE")}},
        {"no LAN API",
         {{"CMS_AGENT_PORT", "70000"}},
         {QStringLiteral("no LAN API: ports 70000-70009 could not be bound"), QStringLiteral("paired as D1")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        home.writeLoopbackAgentConfig("D1", "secret-token", c.config);
        SystemChannel channel;
        RemoteAgent agent(channel);
        run(agent.start());
        const QString line = startupLine(agent, QStringLiteral("1.2.5+7"));
        EXPECT_TRUE(line.startsWith(QStringLiteral("lumivo-remote-agent 1.2.5+7 up · "))) << line.toStdString();
        EXPECT_TRUE(line.contains(QStringLiteral(" · config ") + home.configFile())) << line.toStdString();
        // The LAN API text is checked only when a port was bound; the no-LAN-API case has none.
        if (const std::optional<quint16> port = agent.localApi().httpPort()) {
            EXPECT_TRUE(line.contains(QStringLiteral("LAN API http://127.0.0.1:%1 (this machine only; "
                                                     "CMS_AGENT_BIND=0.0.0.0 opens it to the LAN) · ")
                                          .arg(*port)))
                << line.toStdString();
        }
        for (const QString& text : c.expected)
            EXPECT_TRUE(line.contains(text)) << line.toStdString();
        // The token from the config must never appear in the line.
        EXPECT_FALSE(line.contains(QStringLiteral("secret-token")));
    }
}
