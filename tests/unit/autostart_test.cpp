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

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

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

    const QString exe = QStringLiteral("/Applications/Lumivo & Co.app/Contents/MacOS/Lumivo");
    EXPECT_EQ(mac.ensureAutostart({exe, home.path()}), AutostartOutcome::Written);
    const QString home_ = home.path();
    const QString expected =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                       "<plist version=\"1.0\">\n<dict>\n"
                       "  <key>Label</key>\n  <string>vantrel.remote-agent</string>\n"
                       "  <key>ProgramArguments</key>\n  <array>\n    <string>/Applications/Lumivo &amp; Co.app/Contents/MacOS/Lumivo</string>\n  </array>\n"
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
    const QString moved = QStringLiteral("/Applications/Lumivo2.app/Contents/MacOS/Lumivo");
    EXPECT_EQ(mac.ensureAutostart({moved, home.path()}), AutostartOutcome::Written);
    EXPECT_TRUE(readText(plist).contains(QStringLiteral("<string>") + moved + "</string>"));
}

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

TEST(LinuxAutostart, XdgEntryForInstalledCopies)
{
    TempHome home;
    LinuxPlatform linuxPlatform;
    const QString entry = linux_desktop::autostartEntryPath(home.path());
    EXPECT_EQ(entry, home.path() + "/.config/autostart/lumivo-remote-agent.desktop");

    EXPECT_EQ(linuxPlatform.ensureAutostart({QStringLiteral("/home/dev/src/agent/build/src/host/lumivo-remote-agent"), home.path()}),
              AutostartOutcome::NotApplicable);
    EXPECT_FALSE(QFileInfo::exists(entry));

    const QString exe = QStringLiteral("/opt/lumivo/bin/lumivo remote $agent");
    EXPECT_EQ(linuxPlatform.ensureAutostart({exe, home.path()}), AutostartOutcome::Written);
    const QString text = readText(entry);
    EXPECT_TRUE(text.startsWith(u"[Desktop Entry]\nType=Application\n"));
    EXPECT_TRUE(text.contains(u"Exec=\"/opt/lumivo/bin/lumivo remote \\\\$agent\"\n")) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Path=") + home.path() + "/.config/LumivoRemoteAgent\n"));

    EXPECT_EQ(linuxPlatform.ensureAutostart({exe, home.path()}), AutostartOutcome::AlreadyCurrent);
    EXPECT_EQ(linuxPlatform.ensureAutostart({QStringLiteral("/usr/bin/lumivo-remote-agent"), home.path()}),
              AutostartOutcome::Written);
    EXPECT_TRUE(readText(entry).contains(u"Exec=\"/usr/bin/lumivo-remote-agent\"\n"));
}
