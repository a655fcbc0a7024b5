#include "platform/macos/mac_autostart.h"

#include "base/errors.h"
#include "base/file_io.h"
#include "platform/macos/mac_platform.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <unistd.h>

namespace lumivo {
namespace macos {
namespace {

QString logDir(const QString& home)
{
    return home + QStringLiteral("/Library/Logs/LumivoRemoteAgent");
}

// Paths are user data: escape them so a folder named "A & B" still gives a valid plist.
QString xmlString(const QString& text)
{
    return QStringLiteral("<string>") + text.toHtmlEscaped() + QStringLiteral("</string>");
}

} // namespace

QString launchAgentPath(const QString& home)
{
    return home + QStringLiteral("/Library/LaunchAgents/") + QLatin1String(kLaunchAgentLabel) +
           QStringLiteral(".plist");
}

QString launchAgentPlist(const QString& executablePath, const QString& home)
{
    const QString workingDir = MacPlatform().supportDir(home);
    QString text;
    text += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    text += QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n");
    text += QStringLiteral("<plist version=\"1.0\">\n<dict>\n");
    text += QStringLiteral("  <key>Label</key>\n  ") + xmlString(QLatin1String(kLaunchAgentLabel)) + QLatin1Char('\n');
    text += QStringLiteral("  <key>ProgramArguments</key>\n  <array>\n    ") + xmlString(executablePath) +
            QStringLiteral("\n  </array>\n");
    text += QStringLiteral("  <key>WorkingDirectory</key>\n  ") + xmlString(workingDir) + QLatin1Char('\n');
    text += QStringLiteral("  <key>RunAtLoad</key>\n  <true/>\n");
    text += QStringLiteral("  <key>KeepAlive</key>\n  <true/>\n");
    text += QStringLiteral("  <key>StandardOutPath</key>\n  ") + xmlString(logDir(home) + QStringLiteral("/out.log")) +
            QLatin1Char('\n');
    text += QStringLiteral("  <key>StandardErrorPath</key>\n  ") +
            xmlString(logDir(home) + QStringLiteral("/err.log")) + QLatin1Char('\n');
    text += QStringLiteral("</dict>\n</plist>\n");
    return text;
}

} // namespace macos

QString MacPlatform::supportDir(const QString& home) const
{
    return home + QStringLiteral("/Applications/LumivoRemoteAgent");
}

AutostartOutcome MacPlatform::ensureAutostart(const AutostartContext& context)
{
    if (!context.executablePath.startsWith(QStringLiteral("/Applications/")) || context.home.isEmpty())
        return AutostartOutcome::NotApplicable;

    const QString path = macos::launchAgentPath(context.home);
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromUtf8(existing.readAll());
        if (text.contains(macos::xmlString(context.executablePath)))
            return AutostartOutcome::AlreadyCurrent;
    }

    for (const QString& dir : {QFileInfo(path).absolutePath(), macos::logDir(context.home), supportDir(context.home)}) {
        if (!QDir().mkpath(dir))
            throw AgentError(QStringLiteral("cannot create folder %1").arg(dir));
    }
    writeFileAtomically(path, macos::launchAgentPlist(context.executablePath, context.home).toUtf8(), 0644);
    return AutostartOutcome::Written;
}

void MacPlatform::stopKeepAlive(const QString&)
{
    // Booting the launch agent out keeps launchd from starting the agent again after a quit; a
    // failure is ignored, the quit goes on.
    QProcess launchctl;
    launchctl.start(QStringLiteral("/bin/launchctl"),
                    {QStringLiteral("bootout"),
                     QStringLiteral("gui/%1/%2").arg(::getuid()).arg(QLatin1String(macos::kLaunchAgentLabel))});
    launchctl.waitForFinished(15000);
}

} // namespace lumivo
