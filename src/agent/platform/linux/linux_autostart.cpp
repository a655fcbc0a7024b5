#include "platform/linux/linux_autostart.h"

#include "base/errors.h"
#include "base/file_io.h"
#include "platform/linux/linux_platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace lumivo {
namespace linux_desktop {
namespace {

QString xdgFolder(const char* variable, const QString& fallback)
{
    const QString value = qEnvironmentVariable(variable);
    return QDir::isAbsolutePath(value) ? value : fallback;
}

QString configHome(const QString& home)
{
    return xdgFolder("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
}

// A line break cannot be written into either file format; such a path is refused.
void requireSingleLine(const QString& text)
{
    if (text.contains(u'\n') || text.contains(u'\r'))
        throw AgentError(QStringLiteral("a path with a line break cannot be registered: %1").arg(text));
}

// The escapes of a desktop entry's string values: a backslash is written doubled.
QString desktopStringValue(const QString& text)
{
    QString out = text;
    out.replace(u'\\', QStringLiteral("\\\\"));
    return out;
}

// What systemd expands in a path setting: "%" starts a specifier.
QString unitPathValue(const QString& text)
{
    QString out = text;
    out.replace(u'%', QStringLiteral("%%"));
    return out;
}

bool writeIfChanged(const QString& path, const QString& text)
{
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && QString::fromUtf8(existing.readAll()) == text)
        return false;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw AgentError(QStringLiteral("cannot create folder %1").arg(folder));
    writeFileAtomically(path, text.toUtf8(), 0644);
    return true;
}

// Runs systemctl for this user's manager; answers whether it succeeded.
bool userSystemctl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("systemctl"), QStringList{QStringLiteral("--user")} + arguments);
    return process.waitForFinished(15000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

QString autostartEntryPath(const QString& home)
{
    return configHome(home) + QStringLiteral("/autostart/lumivo-remote-agent.desktop");
}

QString launcherEntryPath(const QString& home)
{
    return xdgFolder("XDG_DATA_HOME", home + QStringLiteral("/.local/share")) +
           QStringLiteral("/applications/lumivo-remote-agent.desktop");
}

QString userUnitPath(const QString& home)
{
    return configHome(home) + QStringLiteral("/systemd/user/") + QLatin1String(kUnitName);
}

QString desktopExecArgument(const QString& argument)
{
    // Inside double quotes ", `, $ and \ take a backslash; "%" is a field code unless doubled.
    // The whole Exec value is then a string value, whose own escaping doubles every backslash.
    QString quoted;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c == u'%' ? QStringLiteral("%%") : QString(c);
    }
    return desktopStringValue(QLatin1Char('"') + quoted + QLatin1Char('"'));
}

QString unitExecArgument(const QString& argument)
{
    // Double quotes with C-style escapes for " and \; "%" starts a specifier and "$" a variable,
    // both written doubled to stay literal.
    QString quoted;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'\\')
            quoted += u'\\';
        if (c == u'%' || c == u'$')
            quoted += c;
        quoted += c;
    }
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString desktopEntry(EntryKind kind, const QString& executablePath, const QString& workingDir)
{
    requireSingleLine(executablePath);
    requireSingleLine(workingDir);
    const bool autostart = kind == EntryKind::Autostart;
    QString exec = desktopExecArgument(executablePath);
    if (autostart)
        exec += QStringLiteral(" --autostart");
    // TryExec: once the package is removed, the entry is skipped instead of starting nothing.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Lumivo Remote Agent\n"
                          "Comment=Remote management agent for this exhibit PC\n"
                          "TryExec=%1\n"
                          "Exec=%2\n"
                          "Path=%3\n"
                          "Terminal=false\n")
               .arg(desktopStringValue(executablePath), exec, desktopStringValue(workingDir)) +
           (autostart ? QStringLiteral("X-GNOME-Autostart-enabled=true\n")
                      : QStringLiteral("Categories=System;Monitor;\nStartupNotify=false\n"));
}

QString userUnit(const QString& executablePath, const QString& workingDir)
{
    requireSingleLine(executablePath);
    requireSingleLine(workingDir);
    return QStringLiteral("[Unit]\n"
                          "Description=Lumivo Remote Agent\n"
                          "PartOf=graphical-session.target\n"
                          "After=graphical-session.target\n"
                          // An unattended kiosk must never give up restarting.
                          "StartLimitIntervalSec=0\n"
                          // A removed package leaves the unit inert instead of failing every 3 s.
                          "ConditionPathExists=%3\n"
                          "\n"
                          "[Service]\n"
                          "ExecStart=%1\n"
                          "WorkingDirectory=%2\n"
                          "Restart=always\n"
                          "RestartSec=3\n"
                          "\n"
                          "[Install]\n"
                          "WantedBy=graphical-session.target\n")
        .arg(unitExecArgument(executablePath), unitPathValue(workingDir), unitPathValue(executablePath));
}

bool isInstalledExecutable(const QString& executablePath)
{
    static const QString installPrefix = QStringLiteral(LUMIVO_INSTALL_PREFIX "/");
    return executablePath.startsWith(QStringLiteral("/usr/")) || executablePath.startsWith(QStringLiteral("/opt/")) ||
           executablePath.startsWith(installPrefix);
}

bool userServiceManagerRunning()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return QDir::isAbsolutePath(runtime) && QFileInfo::exists(runtime + QStringLiteral("/systemd/private"));
}

} // namespace linux_desktop

QString LinuxPlatform::supportDir(const QString& home) const
{
    return linux_desktop::configHome(home) + QStringLiteral("/LumivoRemoteAgent");
}

AutostartOutcome LinuxPlatform::ensureAutostart(const AutostartContext& context)
{
    using namespace linux_desktop;
    if (!isInstalledExecutable(context.executablePath) || context.home.isEmpty())
        return AutostartOutcome::NotApplicable;

    const QString workingDir = supportDir(context.home);
    if (!QDir().mkpath(workingDir))
        throw AgentError(QStringLiteral("cannot create folder %1").arg(workingDir));
    bool written = writeIfChanged(autostartEntryPath(context.home),
                                  desktopEntry(EntryKind::Autostart, context.executablePath, workingDir));
    written |= writeIfChanged(launcherEntryPath(context.home),
                              desktopEntry(EntryKind::Launcher, context.executablePath, workingDir));
    if (userServiceManagerRunning()) {
        if (writeIfChanged(userUnitPath(context.home), userUnit(context.executablePath, workingDir))) {
            written = true;
            if (!userSystemctl({QStringLiteral("daemon-reload")}) ||
                !userSystemctl({QStringLiteral("enable"), QLatin1String(kUnitName)}))
                throw AgentError(QStringLiteral("systemctl --user could not enable %1").arg(QLatin1String(kUnitName)));
        }
    }
    return written ? AutostartOutcome::Written : AutostartOutcome::AlreadyCurrent;
}

bool LinuxPlatform::handOverToService(const QString& home)
{
    using namespace linux_desktop;
    if (home.isEmpty() || !userServiceManagerRunning() || !QFileInfo::exists(userUnitPath(home)))
        return false;
    // The service starts outside this session's environment: it needs the display to show on.
    userSystemctl({QStringLiteral("import-environment"), QStringLiteral("DISPLAY"), QStringLiteral("XAUTHORITY"),
                   QStringLiteral("WAYLAND_DISPLAY")});
    return userSystemctl({QStringLiteral("start"), QLatin1String(kUnitName)});
}

void LinuxPlatform::stopKeepAlive(const QString& home)
{
    using namespace linux_desktop;
    if (home.isEmpty() || !userServiceManagerRunning() || !QFileInfo::exists(userUnitPath(home)))
        return;
    // Disabled first, so the stop is not followed by a restart; the stop itself is queued, since
    // it ends this very process.
    userSystemctl({QStringLiteral("disable"), QLatin1String(kUnitName)});
    userSystemctl({QStringLiteral("stop"), QStringLiteral("--no-block"), QLatin1String(kUnitName)});
}

} // namespace lumivo
