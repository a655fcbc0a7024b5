/*
 * Tests the macOS and Linux autostart setup inside a TempHome folder. ensureAutostart takes an
 * executable path and a home folder, writes nothing for a build-tree copy, writes the launch agent
 * plist or the XDG entries for installed copies, and reports AlreadyCurrent when the file already
 * names the same executable. The linux_desktop helpers build desktop entry and user unit text,
 * quoting paths by each format's rules and refusing line breaks.
 */
#include "base/errors.h"
#include "platform/linux/linux_autostart.h"
#include "platform/linux/linux_platform.h"
#include "platform/macos/mac_autostart.h"
#include "platform/macos/mac_platform.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace lumivo;
using lumivo::test::TempHome;

namespace {

// Whole file as UTF-8, or an empty string when it cannot be opened, so a missing file fails the
// comparisons.
QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// The plist is written only for an executable under /Applications and a non-empty home; a
// build-tree copy or an empty home gives NotApplicable and no file. The written plist escapes & as
// &amp;, keeps the agent alive, and puts its working folder and logs in the home, creating both
// folders.
TEST(MacAutostart, OnlyForCopiesUnderApplications)
{
    TempHome home;
    MacPlatform mac;
    const QString plist = macos::launchAgentPath(home.path());

    EXPECT_EQ(mac.ensureAutostart({QStringLiteral("/Users/a/build/Lumivo.app/Contents/MacOS/Lumivo"), home.path()}),
              AutostartOutcome::NotApplicable);
    EXPECT_EQ(mac.ensureAutostart({QStringLiteral("/Applications/Lumivo.app/Contents/MacOS/Lumivo"), QString()}),
              AutostartOutcome::NotApplicable);
    EXPECT_FALSE(QFileInfo::exists(plist));

    // The ampersand and space check the XML escaping of ProgramArguments.
    const QString exe = QStringLiteral("/Applications/Lumivo & Co.app/Contents/MacOS/Lumivo");
    EXPECT_EQ(mac.ensureAutostart({exe, home.path()}), AutostartOutcome::Written);
    const QString home_ = home.path();
    const QString expected =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                       "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                       "<plist version=\"1.0\">\n<dict>\n"
                       "  <key>Label</key>\n  <string>vantrel.remote-agent</string>\n"
                       "  <key>ProgramArguments</key>\n  <array>\n    <string>/Applications/Lumivo &amp; "
                       "Co.app/Contents/MacOS/Lumivo</string>\n  </array>\n"
                       "  <key>WorkingDirectory</key>\n  <string>%1/Applications/LumivoRemoteAgent</string>\n"
                       "  <key>RunAtLoad</key>\n  <true/>\n"
                       "  <key>KeepAlive</key>\n  <true/>\n"
                       "  <key>StandardOutPath</key>\n  <string>%1/Library/Logs/LumivoRemoteAgent/out.log</string>\n"
                       "  <key>StandardErrorPath</key>\n  <string>%1/Library/Logs/LumivoRemoteAgent/err.log</string>\n"
                       "</dict>\n</plist>\n")
            .arg(home_);
    EXPECT_EQ(readText(plist), expected);
    EXPECT_TRUE(QFileInfo(home_ + "/Library/Logs/LumivoRemoteAgent").isDir());
    EXPECT_TRUE(QFileInfo(home_ + "/Applications/LumivoRemoteAgent").isDir());

    // The same path again leaves the file alone; another path rewrites it.
    EXPECT_EQ(mac.ensureAutostart({exe, home.path()}), AutostartOutcome::AlreadyCurrent);
    // A different executable path makes the plist stale, so it is rewritten.
    const QString moved = QStringLiteral("/Applications/Lumivo2.app/Contents/MacOS/Lumivo");
    EXPECT_EQ(mac.ensureAutostart({moved, home.path()}), AutostartOutcome::Written);
    EXPECT_TRUE(readText(plist).contains(QStringLiteral("<string>") + moved + "</string>"));
}

// A plain file at Library/LaunchAgents keeps that folder from being created, so the write fails
// and ensureAutostart throws AgentError instead of returning an outcome.
TEST(MacAutostart, WriteFailureIsReported)
{
    TempHome home;
    // A file where the LaunchAgents folder should be.
    QDir().mkpath(home.path() + "/Library");
    QFile blocker(home.path() + "/Library/LaunchAgents");
    blocker.open(QIODevice::WriteOnly);
    blocker.close();
    EXPECT_THROW(MacPlatform().ensureAutostart({QStringLiteral("/Applications/L.app/Contents/MacOS/L"), home.path()}),
                 AgentError);
}

// For an installed path the XDG autostart entry runs the quoted executable with --autostart from
// the home's config folder; a build-tree path gives NotApplicable and writes nothing.
TEST(LinuxAutostart, XdgEntryForInstalledCopies)
{
    TempHome home;
    LinuxPlatform linuxPlatform;
    const QString entry = linux_desktop::autostartEntryPath(home.path());
    EXPECT_EQ(entry, home.path() + "/.config/autostart/lumivo-remote-agent.desktop");

    EXPECT_EQ(linuxPlatform.ensureAutostart(
                  {QStringLiteral("/home/dev/src/agent/build/src/host/lumivo-remote-agent"), home.path()}),
              AutostartOutcome::NotApplicable);
    EXPECT_FALSE(QFileInfo::exists(entry));

    // The $ becomes \$ under the Exec quoting, and the string value's escape then doubles that
    // backslash, giving the \\$agent checked below.
    const QString exe = QStringLiteral("/opt/lumivo/bin/lumivo remote $agent");
    EXPECT_EQ(linuxPlatform.ensureAutostart({exe, home.path()}), AutostartOutcome::Written);
    const QString text = readText(entry);
    EXPECT_TRUE(text.startsWith(u"[Desktop Entry]\nType=Application\n"));
    EXPECT_TRUE(text.contains(u"Exec=\"/opt/lumivo/bin/lumivo remote \\\\$agent\" --autostart\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Path=") + home.path() + "/.config/LumivoRemoteAgent\n"));

    EXPECT_EQ(linuxPlatform.ensureAutostart({exe, home.path()}), AutostartOutcome::AlreadyCurrent);
    EXPECT_EQ(linuxPlatform.ensureAutostart({QStringLiteral("/usr/bin/lumivo-remote-agent"), home.path()}),
              AutostartOutcome::Written);
    EXPECT_TRUE(readText(entry).contains(u"Exec=\"/usr/bin/lumivo-remote-agent\" --autostart\n"));
    // The menu launcher starts the same copy without the autostart flag.
    EXPECT_TRUE(
        readText(linux_desktop::launcherEntryPath(home.path())).contains(u"Exec=\"/usr/bin/lumivo-remote-agent\"\n"));
}

TEST(LinuxAutostart, AwkwardPathsAreQuotedForEachFormat)
{
    // Each path through the desktop entry's rules (quoting, then the string value's own backslash
    // escape, "%" doubled) and systemd's (C-style quoting, "%" and "$" doubled).
    struct Case {
        const char* path;
        const char* desktopExec;
        const char* unitExec;
    };
    // Trace for the $HOME case: desktop quoting gives \$HOME and the value escape doubles its
    // backslash to \\$HOME, while systemd doubles the dollar to $$HOME; a double quote likewise
    // becomes \\" in the entry but \" in the unit.
    const Case cases[] = {
        {"/opt/My Kiosk/agent", R"("/opt/My Kiosk/agent")", R"("/opt/My Kiosk/agent")"},
        {"/opt/it's \"best\"/agent", R"("/opt/it's \\"best\\"/agent")", R"("/opt/it's \"best\"/agent")"},
        {"/opt/100%/%h/agent", R"("/opt/100%%/%%h/agent")", R"("/opt/100%%/%%h/agent")"},
        {"/opt/$HOME/${X}/agent", R"("/opt/\\$HOME/\\${X}/agent")", R"("/opt/$$HOME/$${X}/agent")"},
        {"/opt/back\\slash/`tick`", R"("/opt/back\\\\slash/\\`tick\\`")", R"("/opt/back\\slash/`tick`")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(linux_desktop::desktopExecArgument(path), QString::fromUtf8(c.desktopExec));
        EXPECT_EQ(linux_desktop::unitExecArgument(path), QString::fromUtf8(c.unitExec));
    }
}

// Shows where each escape applies: ExecStart is quoted and doubles % and $, ConditionPathExists
// and WorkingDirectory stay unquoted and double only %, TryExec and Path in the desktop entry are
// written raw, and only Exec gets the full desktop quoting.
TEST(LinuxAutostart, UnitAndEntriesWithAnAwkwardHome)
{
    const QString exe = QStringLiteral("/opt/Kiosk \"A\" 50%/$bin/lumivo-remote-agent");
    const QString workDir = QStringLiteral("/home/a b/%d/$w");
    EXPECT_EQ(linux_desktop::userUnit(exe, workDir),
              QStringLiteral("[Unit]\n"
                             "Description=Lumivo Remote Agent\n"
                             "PartOf=graphical-session.target\n"
                             "After=graphical-session.target\n"
                             "StartLimitIntervalSec=0\n"
                             "ConditionPathExists=/opt/Kiosk \"A\" 50%%/$bin/lumivo-remote-agent\n"
                             "\n"
                             "[Service]\n"
                             "ExecStart=\"/opt/Kiosk \\\"A\\\" 50%%/$$bin/lumivo-remote-agent\"\n"
                             "WorkingDirectory=/home/a b/%%d/$w\n"
                             "Restart=always\n"
                             "RestartSec=3\n"
                             "\n"
                             "[Install]\n"
                             "WantedBy=graphical-session.target\n"));
    EXPECT_EQ(linux_desktop::desktopEntry(linux_desktop::EntryKind::Autostart, exe, workDir),
              QStringLiteral("[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Lumivo Remote Agent\n"
                             "Comment=Remote management agent for this exhibit PC\n"
                             "TryExec=/opt/Kiosk \"A\" 50%/$bin/lumivo-remote-agent\n"
                             "Exec=\"/opt/Kiosk \\\\\"A\\\\\" 50%%/\\\\$bin/lumivo-remote-agent\" --autostart\n"
                             "Path=/home/a b/%d/$w\n"
                             "Terminal=false\n"
                             "X-GNOME-Autostart-enabled=true\n"));
    // A line break would end the key early: such a path is refused, not written.
    EXPECT_THROW(linux_desktop::userUnit(QStringLiteral("/opt/a\nExecStartPre=/bin/evil"), workDir), AgentError);
    EXPECT_THROW(linux_desktop::desktopEntry(linux_desktop::EntryKind::Launcher, exe, QStringLiteral("/a\nb")),
                 AgentError);
}

// With no user service manager found, ensureAutostart still writes the XDG autostart and launcher
// entries but no user unit, and handOverToService returns false.
TEST(LinuxAutostart, UserUnitOnlyWhereAUserServiceManagerRuns)
{
    TempHome home;
    LinuxPlatform linuxPlatform;
    const QString exe = QStringLiteral("/usr/bin/lumivo-remote-agent");
    // Pointing XDG_RUNTIME_DIR into the temporary home, where nothing runs, makes the next check
    // false on any machine.
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", (home.path() + "/run").toUtf8());
    EXPECT_FALSE(linux_desktop::userServiceManagerRunning());
    EXPECT_EQ(linuxPlatform.ensureAutostart({exe, home.path()}), AutostartOutcome::Written);
    EXPECT_FALSE(QFileInfo::exists(linux_desktop::userUnitPath(home.path())));
    EXPECT_TRUE(QFileInfo::exists(linux_desktop::autostartEntryPath(home.path())));
    EXPECT_TRUE(QFileInfo::exists(linux_desktop::launcherEntryPath(home.path())));
    // Without a unit there is nothing to hand over to or to stop.
    EXPECT_FALSE(linuxPlatform.handOverToService(home.path()));
}
