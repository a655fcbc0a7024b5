// The Linux "never sleeps" switch against a real X server: logind's targets are masked through a
// fake pkexec (the real one needs a person), the screen saver and DPMS through the real xset.
#include "base/errors.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/x_blanking.h"
#include "test_support.h"
#include "xvfb.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumivo;

TEST(XBlanking, ReadsTheScreenSaverAndDpmsFromXset)
{
    const QString saver = QStringLiteral("Screen Saver:\n  prefer blanking:  yes    allow exposures:  yes\n"
                                         "  timeout:  %1    cycle:  600\n");
    const QString noDpms = QStringLiteral("DPMS (Energy Star):\n  Server does not have the DPMS Extension\n");
    const QString dpmsOn = QStringLiteral("DPMS (Energy Star):\n  Standby: 600    Suspend: 600    Off: 600\n"
                                          "  DPMS is Enabled\n  Monitor is On\n");
    const QString dpmsOff = QStringLiteral("DPMS (Energy Star):\n  Standby: 600\n  DPMS is Disabled\n");

    struct Case {
        QString output;
        int timeout;
        bool dpms;
    };
    const Case cases[] = {
        {saver.arg(600) + noDpms, 600, false},
        {saver.arg(0) + noDpms, 0, false},
        {saver.arg(0) + dpmsOn, 0, true},
        {saver.arg(0) + dpmsOff, 0, false},
    };
    for (const Case& c : cases) {
        const auto parsed = parseXsetQuery(c.output);
        ASSERT_TRUE(parsed.has_value()) << c.output.toStdString();
        EXPECT_EQ(parsed->screenSaverTimeout, c.timeout);
        EXPECT_EQ(parsed->dpmsEnabled, c.dpms);
    }
    EXPECT_FALSE(parseXsetQuery(QStringLiteral("xset:  unable to open display \":99\"\n")).has_value());
}

TEST(LinuxSleep, MasksTargetsThenKeepsTheDisplayLit)
{
    test::Xvfb xvfb;
    test::ScopedDisplayVariable display(xvfb.display());
    QTemporaryDir units;
    LinuxPlatform platform;
    platform.setSystemdRoot(units.path());
    test::FakeCommands fakes;

    // A dismissed authentication dialog changes nothing.
    fakes.addScript("pkexec", "echo 'Error executing command as another user: Request dismissed' >&2; exit 126\n");
    try {
        test::run(platform.disableSleep());
        ADD_FAILURE() << "a dismissed prompt must fail";
    } catch (const AgentError& error) {
        EXPECT_EQ(error.text(), u"Bad state: 관리자 인증이 취소되었습니다.");
    }
    EXPECT_EQ(test::run(platform.readSleepDisabled()), std::optional<bool>(false));

    // The authorised run masks the targets (done here by the fake) and the X part follows.
    fakes.addScript("pkexec",
                    "shift 2; for t in \"$@\"; do ln -s /dev/null \"" + units.path().toUtf8() + "/$t\"; done\n");
    test::run(platform.disableSleep());
    EXPECT_EQ(fakes.calls("pkexec").last(), (QStringList{"systemctl", "mask", "sleep.target", "suspend.target",
                                                         "hibernate.target", "hybrid-sleep.target"}));
    EXPECT_EQ(test::run(platform.readSleepDisabled()), std::optional<bool>(true));

    // The X server forgets its setting when it restarts: the status says so, and the switch then
    // needs no administrator again.
    test::Xvfb restarted;
    test::ScopedDisplayVariable again(restarted.display());
    EXPECT_EQ(test::run(platform.readSleepDisabled()), std::optional<bool>(false));
    fakes.addScript("pkexec", "exit 1\n");
    test::run(platform.disableSleep());
    EXPECT_EQ(test::run(platform.readSleepDisabled()), std::optional<bool>(true));
    EXPECT_EQ(fakes.calls("pkexec").size(), 2);
}
