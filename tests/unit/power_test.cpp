// The OS power commands, run against fakes first on PATH: a test must never power off the
// machine it runs on, so each test checks that the fake is what PATH finds before acting.
#include "platform/linux/linux_platform.h"
#include "platform/macos/mac_platform.h"
#include "test_support.h"

#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace lumivo;
using lumivo::test::FakeCommands;

// Detached children start on their own; a loaded machine can take seconds to get them running.
constexpr std::chrono::seconds kDetachedLimit{30};

TEST(PowerCommands, LinuxUsesSystemctl)
{
    FakeCommands fakes;
    fakes.add(QStringLiteral("systemctl"), "");
    ASSERT_TRUE(QStandardPaths::findExecutable(QStringLiteral("systemctl")).startsWith(fakes.dir()));
    LinuxPlatform linuxPlatform;
    EXPECT_TRUE(linuxPlatform.startPower(PowerAction::Reboot));
    EXPECT_TRUE(linuxPlatform.startPower(PowerAction::Shutdown));
    ASSERT_TRUE(test::waitUntil([&] { return fakes.calls(QStringLiteral("systemctl")).size() == 2; }, kDetachedLimit));
    const auto calls = fakes.calls(QStringLiteral("systemctl"));
    EXPECT_TRUE(calls.contains(QStringList{"reboot"}));
    EXPECT_TRUE(calls.contains(QStringList{"poweroff"}));
}

TEST(PowerCommands, MacUsesSystemEvents)
{
    FakeCommands fakes;
    fakes.add(QStringLiteral("osascript"), "");
    ASSERT_TRUE(QStandardPaths::findExecutable(QStringLiteral("osascript")).startsWith(fakes.dir()));
    MacPlatform mac;
    EXPECT_TRUE(mac.startPower(PowerAction::Shutdown));
    ASSERT_TRUE(test::waitUntil([&] { return fakes.calls(QStringLiteral("osascript")).size() == 1; }, kDetachedLimit));
    EXPECT_EQ(fakes.calls(QStringLiteral("osascript")).first(),
              (QStringList{"-e", "tell app \"System Events\" to shut down"}));
}
