/*
 * Tests sleep-state detection and the Permissions class that opens the OS privacy and power
 * settings and writes what happened to the agent's history. The platform is swapped with
 * overridePlatform and reset to nullptr at the end of each test that sets it, because the platform
 * objects are locals. FakeCommands stands in for external tools such as osascript and pmset,
 * ScriptedHost answers named host requests, and RecordingAgent keeps the history entries checked
 * through entries.last(). Tests that switch language save the current I18n language first and
 * restore it afterwards.
 */
#include "base/errors.h"
#include "device/permission_wording.h"
#include "device/permissions.h"
#include "platform/macos/mac_sleep_status.h"
#include "l10n/i18n.h"
#include "l10n/tr.h"
#include "platform/linux/linux_platform.h"
#include "platform/macos/mac_platform.h"
#include "platform/platform_override.h"
#include "recording_agent.h"
#include "scripted_host.h"
#include "test_support.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumivo;
using lumivo::test::FakeCommands;
using lumivo::test::RecordingAgent;
using lumivo::test::ScriptedHost;
using namespace Qt::StringLiterals;

namespace {


// Takes the task by rvalue and moves it into test::run, so a temporary from a Permissions call can
// be passed in directly.
QString failureOf(QCoro::Task<Json>&& task)
{
    try {
        test::run(std::move(task));
        return {};
    } catch (const AgentError& error) {
        return error.text();
    }
}

} // namespace

TEST(SleepStatus, PmsetOutput)
{
    // A "sleep" line with value 0 gives true and a nonzero value gives false. No sleep line at
    // all, including empty output, gives nullopt. "displaysleep 0" alone counts as no sleep line,
    // so the key must match exactly.
    const std::pair<const char*, std::optional<bool>> cases[] = {
        {"System-wide power settings:\nCurrently in use:\n standby              0\n sleep                0 (sleep prevented by coreaudiod)\n displaysleep         10\n", true},
        {"Currently in use:\n sleep                10\n displaysleep         10\n", false},
        {"Currently in use:\n displaysleep         0\n", std::nullopt},
        {" sleep\n sleep 0\n", true}, // a bare "sleep" line has one field and does not count
        {"", std::nullopt},
    };
    // Each failing case prints its own input, so it is clear which row broke.
    for (const auto& [output, expected] : cases)
        EXPECT_EQ(parseSleepDisabled(QString::fromUtf8(output)), expected) << output;
}

TEST(SleepStatus, MacDisableSleepAsksForAnAdministrator)
{
    FakeCommands fakes;
    MacPlatform mac;
    // Makes Permissions take the macOS path; it is reset at the end because `mac` dies with this
    // scope.
    overridePlatform(&mac);
    RecordingAgent agent;
    SystemChannel channel;
    Permissions permissions(agent, channel);

    // A cancel (-128) maps to its own message, a bare exit 1 with no stderr gives the generic
    // pmset failure, and any other stderr text is passed through as the message.
    const std::pair<QByteArray, const char*> failures[] = {
        {"echo '0:1: execution error: User canceled. (-128)' >&2; exit 1", "Bad state: 관리자 인증이 취소되었습니다."},
        {"exit 1", "Bad state: pmset 실행 실패"},
        {"echo 'The administrator user name or password was incorrect.' >&2; exit 1",
         "Bad state: The administrator user name or password was incorrect."},
    };
    for (const auto& [script, text] : failures) {
        fakes.addScript("osascript", script + "\n");
        EXPECT_EQ(failureOf(permissions.disableSleep()), QString::fromUtf8(text));
        // A failed attempt leaves the sleep state unknown rather than false.
        EXPECT_FALSE(permissions.sleepDisabled().has_value());
    }
    // The first osascript call runs pmset in a single do-shell-script with administrator
    // privileges, so one prompt covers sleep, displaysleep and disablesleep.
    EXPECT_EQ(fakes.calls("osascript").first(),
              (QStringList{"-e", "do shell script \"/usr/bin/pmset -a sleep 0 displaysleep 0 disablesleep 1\" with administrator privileges"}));

    fakes.addScript("osascript", "exit 0\n");
    // After osascript succeeds, the pmset output is read; its "sleep 0" line is what makes
    // sleepDisabled true in the result.
    fakes.add("pmset", " sleep                0 (sleep prevented by powerd)\n");
    EXPECT_EQ(test::run(permissions.disableSleep()).dump(), R"({"ok":true,"sleepDisabled":true})");
    EXPECT_EQ(agent.entries.last().level, u"ok");
    EXPECT_EQ(agent.entries.last().message, u"macOS 잠자기 해제 완료");
    overridePlatform(nullptr);
}

TEST(SleepStatus, LinuxReadsMaskedSleepTargets)
{
    // A bare "sleep" line with only one field is skipped. The following "sleep 0" line then
    // decides the case as true.
    const test::ScopedEnv headless("DISPLAY", std::nullopt); // no display to blank: the targets decide
    QTemporaryDir root;
    LinuxPlatform linuxPlatform;
    linuxPlatform.setSystemdRoot(root.path());
    // No bus: no inhibitor services (the sleep layers test offers them).
    linuxPlatform.setSleepBuses(QDBusConnection(u"lumivo-no-bus"_s), QDBusConnection(u"lumivo-no-bus"_s));
    // With nothing masked under the temporary systemd root, sleep counts as not disabled.
    EXPECT_EQ(test::run(linuxPlatform.readSleepDisabled()), std::optional<bool>(false));
    for (const char* unit : {"sleep.target", "suspend.target", "hibernate.target"})
        QFile::link(QStringLiteral("/dev/null"), root.filePath(QString::fromLatin1(unit)));
    // Masking three of the four targets still leaves hybrid-sleep, so all four must link to
    // /dev/null before the answer turns true.
    EXPECT_EQ(test::run(linuxPlatform.readSleepDisabled()), std::optional<bool>(false)); // one still sleeps
    QFile::link(QStringLiteral("/dev/null"), root.filePath(QStringLiteral("hybrid-sleep.target")));
    EXPECT_EQ(test::run(linuxPlatform.readSleepDisabled()), std::optional<bool>(true));
}

// The history wording here (X screen, XTest) is the Linux wording listed in the next test.
TEST(Permissions, OpenersAndStatusRefresh)
{
    RecordingAgent agent;
    ScriptedHost host;
    SystemChannel channel(&host);
    Permissions permissions(agent, channel);

    // Missing or odd answers count as not allowed, never as a failure.
    test::run(permissions.refreshAccessibilityStatus());
    // No answer was scripted for the accessibility status, and it reads as false rather than
    // throwing.
    EXPECT_EQ(permissions.accessibilityTrusted(), std::optional<bool>(false));
    host.on("screenRecordingStatus", Json{{"granted", true}});
    test::run(permissions.refreshScreenRecordingStatus());
    EXPECT_EQ(permissions.screenRecordingGranted(), std::optional<bool>(true));

    host.on("requestScreenRecording", Json{{"ok", true}, {"granted", false}});
    // Even with `granted` false, the call succeeds and adds the settings target; it is logged at
    // info, not ok.
    EXPECT_EQ(test::run(permissions.openScreenRecordingSettings()).dump(),
              R"({"ok":true,"granted":false,"target":"Privacy_ScreenCapture"})");
    EXPECT_EQ(agent.entries.last().level, u"info");
    EXPECT_EQ(agent.entries.last().message, u"X 화면 읽기 불가: 설정 열기");
    host.on("requestAccessibility", Json{{"ok", true}, {"trusted", true}});
    EXPECT_EQ(test::run(permissions.openAccessibilitySettings()).dump(),
              R"({"ok":true,"trusted":true,"target":"Privacy_Accessibility"})");
    EXPECT_EQ(agent.entries.last().level, u"ok");
    EXPECT_EQ(agent.entries.last().message, u"원격 입력(XTest) 사용 가능 확인됨");
    host.on("openSleepSettings", Json{{"ok", true}, {"target", "gnome-control-center power"}});
    // The host's own target is dropped, and the result always reports "EnergySaver".
    EXPECT_EQ(test::run(permissions.openSleepSettings()).dump(), R"({"ok":true,"target":"EnergySaver"})");

    host.on("requestAccessibility", Json{{"ok", false}});
    // An ok:false answer without an error text gets a generic message. When an error text is
    // present, it becomes the message.
    EXPECT_EQ(failureOf(permissions.openAccessibilitySettings()), u"Bad state: accessibility request failed");
    host.on("openSleepSettings", Json{{"ok", false}, {"error", "unable to open sleep/energy settings"}});
    EXPECT_EQ(failureOf(permissions.openSleepSettings()), u"Bad state: unable to open sleep/energy settings");
}

// Each OS in its own words, in the agent's language: macOS speaks of its privacy settings, Linux
// of XTest, the X screen and the desktop's power settings.
TEST(Permissions, HistoryLinesInTheWordsOfTheOs)
{
    // One row per OS and language: the history line expected after each of the three openers.
    struct Case {
        const char* os;
        AppLang lang;
        const char* inputMissing;
        const char* screenGranted;
        const char* sleepSettings;
    };
    const Case cases[] = {
        {"linux", AppLang::ko, "원격 입력(XTest) 사용 불가: 접근성 설정 열기", "X 화면 읽기 가능 확인됨",
         "데스크톱 전원 설정 열기"},
        {"linux", AppLang::en, "Remote input (XTest) unavailable: opened the accessibility settings",
         "Reading the X screen confirmed possible", "Opened the desktop power settings"},
        {"macos", AppLang::ko, "macOS 손쉬운 사용 권한 요청/설정 열기", "macOS 화면 기록 권한 확인됨",
         "macOS 절전/잠자기 설정 열기"},
        {"macos", AppLang::en, "macOS Accessibility permission: requested / settings opened",
         "macOS Screen Recording permission confirmed", "Opened macOS energy saving / sleep settings"},
    };
    const AppLang saved = I18n::instance().lang();
    for (const Case& c : cases) {
        // Tags each failure with its OS and language, since every row runs the same checks.
        SCOPED_TRACE(std::string(c.os) + " " + langCode(c.lang).toStdString());
        MacPlatform mac;
        LinuxPlatform linuxPlatform;
        // The cast gives both branches of the conditional a common Platform* type.
        overridePlatform(std::string(c.os) == "macos" ? static_cast<Platform*>(&mac) : &linuxPlatform);
        I18n::instance().setLang(c.lang);
        RecordingAgent agent;
        ScriptedHost host;
        SystemChannel channel(&host);
        Permissions permissions(agent, channel);
        // An untrusted accessibility answer selects the "unavailable, settings opened" wording,
        // and a granted screen answer selects the "confirmed" wording.
        host.on("requestAccessibility", Json{{"ok", true}, {"trusted", false}});
        host.on("requestScreenRecording", Json{{"ok", true}, {"granted", true}});
        host.on("openSleepSettings", Json{{"ok", true}});
        test::run(permissions.openAccessibilitySettings());
        EXPECT_EQ(agent.entries.last().message, QString::fromUtf8(c.inputMissing));
        test::run(permissions.openScreenRecordingSettings());
        EXPECT_EQ(agent.entries.last().message, QString::fromUtf8(c.screenGranted));
        test::run(permissions.openSleepSettings());
        EXPECT_EQ(agent.entries.last().message, QString::fromUtf8(c.sleepSettings));
        // Reset before the loop's locals go out of scope, so the override never points at a
        // destroyed platform.
        overridePlatform(nullptr);
    }
    I18n::instance().setLang(saved);
}

// Nothing Linux shows names macOS or its tools, in any language.
TEST(Permissions, LinuxWordingNeverNamesMacOs)
{
    // Covers every text of the Linux wording, each run through tr() in four languages.
    const PermissionWording& w = permissionWording("linux");
    const char* texts[] = {w.accessibilityTitle,
                           w.accessibilityConfirmed,
                           w.accessibilityRequested,
                           w.accessibilitySettingsOpened,
                           w.screenRecordingTitle,
                           w.screenRecordingConfirmed,
                           w.screenRecordingRequested,
                           w.screenRecordingSettingsOpened,
                           w.sleepSettingsOpened,
                           w.sleepDisabled,
                           w.sleepTried};
    const AppLang saved = I18n::instance().lang();
    for (AppLang lang : {AppLang::ko, AppLang::en, AppLang::zh, AppLang::ja}) {
        I18n::instance().setLang(lang);
        for (const char* text : texts) {
            const QString shown = tr(QString::fromUtf8(text));
            EXPECT_FALSE(shown.contains(u"macOS") || shown.contains(u"맥") || shown.contains(u"pmset")) << text;
            // Korean is exempt from the change check because it shows the text as written. Any
            // other language that returns the text unchanged has no translation for it.
            if (lang != AppLang::ko) {
                EXPECT_NE(shown, QString::fromUtf8(text)) << "untranslated: " << text;
            }
        }
    }
    I18n::instance().setLang(saved);
}
