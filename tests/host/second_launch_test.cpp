// Without a tray, a second launch is how a technician reaches the console: the running copy maps
// its window and the second process ends with 0.
#include "agent_process.h"
#include "network_namespace.h"
#include "x_client.h"
#include "xvfb.h"

#include <gtest/gtest.h>

using namespace lumivo;
using namespace lumivo::test;

TEST(SecondLaunch, ShowsTheRunningCopysWindowAndExitsZero)
{
    NetworkNamespace ns(QStringLiteral("launch"));
    if (!ns.created())
        GTEST_SKIP() << NetworkNamespace::unavailableReason().toStdString();
    TempHome home;
    Xvfb xvfb(XvfbOptions{1280, 800, 24});
    XClient client(xvfb.display());
    QProcessEnvironment env = headlessAgentEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(xvfb.display()));

    AgentProcess first(ns, env);
    first.start();
    ASSERT_TRUE(first.waitForOutput(QStringLiteral(" up · "))) << first.standardError().toStdString();
    // An unpaired agent at rest keeps its window hidden.
    EXPECT_EQ(client.viewableWindows(), 0);

    AgentProcess second(ns, env);
    second.start();
    ASSERT_TRUE(second.waitForExit());
    EXPECT_EQ(second.process().exitCode(), 0);
    EXPECT_TRUE(second.standardError().contains(QStringLiteral("it shows its console now")))
        << second.standardError().toStdString();
    EXPECT_TRUE(waitUntil([&client] { return client.viewableWindows() > 0; }, std::chrono::seconds(20)));
    EXPECT_EQ(first.process().state(), QProcess::Running);
}
