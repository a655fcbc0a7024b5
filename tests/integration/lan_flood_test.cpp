// The real agent, in a network namespace of its own, under every LAN attack at once: slow heads
// by the hundred, strangers streaming huge and endless bodies, bodies nested 100,000 deep, and
// pipelined requests whose answers are never read. It must stay up, answer a good client
// throughout, and keep its memory bounded.
#include "agent_process.h"
#include "base/json.h"
#include "network_namespace.h"
#include "test_support.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace lumivo;
using namespace lumivo::test;

TEST(LanFlood, TheAgentSurvivesEveryAttackAtOnceAndKeepsServing)
{
    const QString unavailable = NetworkNamespace::unavailableReason();
    if (!unavailable.isEmpty())
        GTEST_SKIP() << unavailable.toStdString();
    TempHome home;
    home.writeLoopbackAgentConfig("DEV-F", "TOK-F");
    NetworkNamespace ns(QStringLiteral("flood"));
    ASSERT_TRUE(ns.created());
    AgentProcess agent(ns, headlessAgentEnvironment());
    {
        // Started with the usual soft limit of open files, whatever this process has.
        rlimit own{};
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &own), 0);
        rlimit usual = own;
        usual.rlim_cur = std::min<rlim_t>(1024, own.rlim_max);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &usual), 0);
        agent.start();
        ASSERT_TRUE(agent.process().waitForStarted());
        setrlimit(RLIMIT_NOFILE, &own);
    }
    ASSERT_TRUE(agent.waitForOutput(QStringLiteral(" up · "))) << agent.standardError().toStdString();
    const QRegularExpressionMatch port =
        QRegularExpression(QStringLiteral("LAN API http://127\\.0\\.0\\.1:(\\d+)")).match(agent.standardOutput());
    ASSERT_TRUE(port.hasMatch()) << agent.standardOutput().toStdString();

    // The soft limit of open files was raised to the hard one at start.
    QFile limits(QStringLiteral("/proc/%1/limits").arg(agent.process().processId()));
    ASSERT_TRUE(limits.open(QIODevice::ReadOnly));
    const QRegularExpressionMatch files =
        QRegularExpression(QStringLiteral("Max open files\\s+(\\S+)\\s+(\\S+)")).match(QString::fromUtf8(limits.readAll()));
    ASSERT_TRUE(files.hasMatch());
    EXPECT_EQ(files.captured(1), files.captured(2));

    // Modest numbers for a 2-core machine; bench/lan_flood.sh runs the full ones.
    QProcess flood;
    const QStringList command = insideNamespace(ns) + QStringList{
        QStringLiteral("python3"), QStringLiteral(LUMIVO_SOURCE_DIR "/tests/support/lan_flood.py"),
        QStringLiteral("--port"), port.captured(1), QStringLiteral("--pid"), QString::number(agent.process().processId()),
        QStringLiteral("--seconds"), QStringLiteral("4"), QStringLiteral("--slow"), QStringLiteral("300"),
        QStringLiteral("--big"), QStringLiteral("6"), QStringLiteral("--chunked"), QStringLiteral("2"),
        QStringLiteral("--deep"), QStringLiteral("2"), QStringLiteral("--pipelined"), QStringLiteral("2")};
    flood.start(command.first(), command.mid(1));
    ASSERT_TRUE(flood.waitForFinished(60000));
    const QByteArray output = flood.readAllStandardOutput();
    const Json report = Json::parse(output.toStdString(), nullptr, false);
    ASSERT_TRUE(report.is_object()) << output.toStdString() << flood.readAllStandardError().toStdString();

    EXPECT_EQ(report["alive"], true) << report.dump();
    EXPECT_EQ(agent.process().state(), QProcess::Running) << agent.standardError().toStdString();
    EXPECT_GT(report["pings"].get<int>(), 0) << report.dump();
    EXPECT_EQ(report["failed"], 0) << report.dump();
    EXPECT_GT(report["attacks_closed"].get<int>(), 0) << report.dump();
#ifndef __SANITIZE_ADDRESS__
    // Without the bounds this flood held well over a gigabyte; the agent alone is under 100 MB.
    EXPECT_LT(report["vm_hwm_kb"].get<int>(), 200 * 1024) << report.dump();
#endif
    // Still answering once the flood is over.
    QProcess ping;
    const QStringList curl = insideNamespace(ns) + QStringList{
        QStringLiteral("curl"), QStringLiteral("-sf"), QStringLiteral("-m"), QStringLiteral("10"),
        QStringLiteral("http://127.0.0.1:%1/ping").arg(port.captured(1))};
    ping.start(curl.first(), curl.mid(1));
    ASSERT_TRUE(ping.waitForFinished(20000));
    EXPECT_EQ(ping.exitCode(), 0);
    EXPECT_TRUE(ping.readAllStandardOutput().contains("\"ok\":true"));
}
