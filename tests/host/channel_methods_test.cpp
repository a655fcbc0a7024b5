// The channel's permission, settings-pane and wake methods on X11, and what a host without a
// display answers.
#include "headless_methods.h"
#include "host_on_xvfb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumivo;
using namespace lumivo::test;
using namespace std::chrono_literals;

namespace {

// Starts the default server with no monitor split and nothing drawn, shared by all tests of the
// suite.
class ChannelMethods : public HostOnXvfb {
protected:
    static void SetUpTestSuite() { startSuite(); }
};

// A PATH holding only fake settings programs, each of which notes its arguments when started.
class FakeSettingsPrograms {
public:
    // m_dir is declared before m_path, so the temporary directory exists when PATH is pointed at
    // it; swapping the members would read the path of a directory not yet made.
    explicit FakeSettingsPrograms(const QStringList& programs) : m_path("PATH", m_dir.path().toUtf8())
    {
        for (const QString& program : programs) {
            QFile script(m_dir.filePath(program));
            script.open(QIODevice::WriteOnly);
            // Each script overwrites its .log with all its arguments; a run without arguments
            // still writes echo's newline, so the log is non-empty and started yields an empty
            // string.
            script.write(QStringLiteral("#!/bin/sh\necho \"$*\" > '%1'\n").arg(logOf(program)).toUtf8());
            // Owner execute permission lets the shell's PATH lookup run the script.
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    // The arguments `program` was started with, or none when it did not run (waits briefly).
    std::optional<QString> started(const QString& program, std::chrono::milliseconds limit = 3s) const
    {
        const QString log = logOf(program);
        // Polls until the log has content or the limit passes; no content means the program never
        // started.
        if (!waitUntil([&] { return QFile(log).size() > 0; }, limit))
            return std::nullopt;
        QFile file(log);
        file.open(QIODevice::ReadOnly);
        // trimmed drops echo's trailing newline, so a log of power plus newline reads as power.
        return QString::fromUtf8(file.readAll()).trimmed();
    }

private:
    QString logOf(const QString& program) const { return m_dir.filePath(program + QStringLiteral(".log")); }

    QTemporaryDir m_dir;
    ScopedEnv m_path;
};

TEST_F(ChannelMethods, PermissionStatesAreWhatTheServerAllows)
{
    // XTest is there and the root window can be read: nothing to ask for, no pane to open.
    FakeSettingsPrograms programs({"gnome-control-center"});
    // With both permissions already held, the request methods answer ok without starting anything;
    // the 300 ms wait is short because nothing should start, and EXPECT_FALSE on the optional
    // checks that it holds no value.
    EXPECT_EQ(host->value("accessibilityStatus"), (Json{{"trusted", true}}));
    EXPECT_EQ(host->value("screenRecordingStatus"), (Json{{"granted", true}}));
    EXPECT_EQ(host->value("requestAccessibility"), (Json{{"ok", true}, {"trusted", true}}));
    EXPECT_EQ(host->value("requestScreenRecording"), (Json{{"ok", true}, {"granted", true}}));
    EXPECT_FALSE(programs.started("gnome-control-center", 300ms)) << "a pane was opened although allowed";
}

TEST_F(ChannelMethods, SettingsPanesOpenTheRunningDesktopsProgramFirst)
{
    // startedProgram and arguments are null where the answer is a failure, and then only the
    // answer is compared.
    const struct {
        const char* method;
        QStringList installed;
        const char* desktop; // XDG_CURRENT_DESKTOP
        Json answer;
        const char* startedProgram; // with these arguments
        const char* arguments;
    } cases[] = {
        {"openSleepSettings",
         {"gnome-control-center", "xfce4-power-manager-settings"},
         "ubuntu:GNOME",
         {{"ok", true}, {"target", "gnome-control-center power"}},
         "gnome-control-center",
         "power"},
        // GNOME's settings open nothing outside GNOME: a kiosk session gets the next program.
        {"openSleepSettings",
         {"gnome-control-center", "xfce4-power-manager-settings"},
         "",
         {{"ok", true}, {"target", "xfce4-power-manager-settings"}},
         "xfce4-power-manager-settings",
         ""},
        {"openSleepSettings",
         {"xfce4-power-manager-settings", "mate-power-preferences"},
         "MATE",
         {{"ok", true}, {"target", "mate-power-preferences"}},
         "mate-power-preferences",
         ""},
        {"openSleepSettings",
         {"gnome-control-center"},
         "XFCE",
         {{"ok", false}, {"error", "unable to open sleep/energy settings"}},
         nullptr,
         nullptr},
        {"openSleepSettings", {}, "GNOME", {{"ok", false}, {"error", "unable to open sleep/energy settings"}}, nullptr,
         nullptr},
        {"openAccessibilitySettings",
         {"systemsettings"},
         "",
         {{"ok", true}, {"trusted", true}},
         "systemsettings",
         "kcm_access"},
        {"openAccessibilitySettings",
         {"xfce4-power-manager-settings"},
         "XFCE",
         {{"ok", false}, {"error", "invalid accessibility settings URL"}},
         nullptr,
         nullptr},
        {"openScreenRecordingSettings",
         {"gnome-control-center"},
         "GNOME",
         {{"ok", true}, {"granted", true}},
         "gnome-control-center",
         "privacy"},
        {"openScreenRecordingSettings",
         {},
         "GNOME",
         {{"ok", false}, {"error", "invalid screen recording settings URL"}},
         nullptr,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " with " + c.installed.join(' ').toStdString() + " on " + c.desktop);
        // Both scoped objects live for one iteration, so each case gets a fresh PATH and desktop
        // name and nothing carries into the next.
        FakeSettingsPrograms programs(c.installed);
        ScopedEnv desktop("XDG_CURRENT_DESKTOP", c.desktop);
        EXPECT_EQ(host->value(c.method), c.answer);
        if (c.startedProgram) {
            EXPECT_EQ(programs.started(c.startedProgram), QString::fromLatin1(c.arguments));
        }
    }
}

TEST_F(ChannelMethods, WakeScreenEndsTheScreenSaver)
{
    // A full-screen red window; at scale 0.25 the probe (240, 135) is screen (960, 540), its
    // middle, away from the pointer in the corner.
    const auto mark = client->addWindow(0, 0, 1920, 1080, 0xff0000);
    client->warpPointer(1900, 1060);
    client->activateScreenSaver();
    const auto middle = [] {
        return decodeJpeg(imageBytes(host->value("captureScreen", Json{{"scale", 0.25}}))).at(240, 135);
    };
    // This first check proves the saver blanked the screen; without it a red picture after waking
    // would prove nothing.
    ASSERT_FALSE(closeColour(middle(), 0xff0000)) << "the screen saver did not blank the screen";

    // No session manager here: the session counts as unlocked.
    EXPECT_EQ(host->value("wakeScreen"), (Json{{"locked", false}}));
    EXPECT_TRUE(closeColour(middle(), 0xff0000));
    client->removeWindow(mark);
}

TEST_F(ChannelMethods, NamesCompareExactly)
{
    // Case changes and a trailing space each miss, so matching neither folds case nor trims.
    for (const char* name : {"CaptureScreen", "listdisplays", "Input", "wakescreen", "captureScreen "})
        EXPECT_FALSE(host->call(QString::fromLatin1(name), Json::object()).implemented) << name;
}

TEST(HeadlessHost, AnswersOnlyThePermissionStates)
{
    // Opening a display where no server answers gives no host.
    EXPECT_EQ(host::x11::X11Host::open(":987654"), nullptr);

    host::HostChannel channel;
    host::registerHeadlessMethods(channel);
    const auto call = [&](const char* method) { return run(channel.handle(QString::fromLatin1(method), Json())); };
    EXPECT_EQ(call("accessibilityStatus").value, (Json{{"trusted", false}}));
    EXPECT_EQ(call("screenRecordingStatus").value, (Json{{"granted", false}}));
    // Every method besides the two status ones is unregistered, so each call reports not
    // implemented rather than an error answer.
    for (const char* method :
         {"captureScreen", "listDisplays", "input", "wakeScreen", "requestAccessibility", "openAccessibilitySettings",
          "requestScreenRecording", "openScreenRecordingSettings", "openSleepSettings"})
        EXPECT_FALSE(call(method).implemented) << method;
}

} // namespace
