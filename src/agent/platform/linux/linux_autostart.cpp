#include "platform/linux/linux_autostart.h"

#include "base/errors.h"
#include "base/file_io.h"
#include "platform/linux/linux_platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace lumivo {
namespace linux_desktop {
namespace {

QString configHome(const QString& home)
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    return QDir::isAbsolutePath(xdg) ? xdg : home + QStringLiteral("/.config");
}

// Quoting of an Exec argument in a desktop entry: double quotes, with ", `, $ and \ escaped, and
// every backslash doubled once more because the value is itself a string.
QString execArgument(const QString& path)
{
    QString quoted;
    for (const QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += QStringLiteral("\\\\");
        quoted += c;
    }
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QString autostartEntryPath(const QString& home)
{
    return configHome(home) + QStringLiteral("/autostart/lumivo-remote-agent.desktop");
}

QString autostartEntry(const QString& executablePath, const QString& workingDir)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Lumivo Remote Agent\n"
                          "Comment=Remote management agent for this exhibit PC\n"
                          "Exec=%1\n"
                          "Path=%2\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(execArgument(executablePath), workingDir);
}

bool isInstalledExecutable(const QString& executablePath)
{
    static const QString installPrefix = QStringLiteral(LUMIVO_INSTALL_PREFIX "/");
    return executablePath.startsWith(QStringLiteral("/usr/")) || executablePath.startsWith(QStringLiteral("/opt/")) ||
           executablePath.startsWith(installPrefix);
}

} // namespace linux_desktop

QString LinuxPlatform::supportDir(const QString& home) const
{
    return linux_desktop::configHome(home) + QStringLiteral("/LumivoRemoteAgent");
}

AutostartOutcome LinuxPlatform::ensureAutostart(const AutostartContext& context)
{
    if (!linux_desktop::isInstalledExecutable(context.executablePath) || context.home.isEmpty())
        return AutostartOutcome::NotApplicable;

    const QString path = linux_desktop::autostartEntryPath(context.home);
    const QString wanted = linux_desktop::autostartEntry(context.executablePath, supportDir(context.home));
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && QString::fromUtf8(existing.readAll()) == wanted)
        return AutostartOutcome::AlreadyCurrent;

    for (const QString& dir : {QFileInfo(path).absolutePath(), supportDir(context.home)}) {
        if (!QDir().mkpath(dir))
            throw AgentError(QStringLiteral("cannot create folder %1").arg(dir));
    }
    writeFileAtomically(path, wanted.toUtf8(), 0644);
    return AutostartOutcome::Written;
}

} // namespace lumivo
