// Linux hand-over: the package's install_linux.sh gets the install prefix (the folder above the
// running executable's bin/) and the agent's process id, waits for the agent to end, switches the
// tree and starts the new agent.
#include "base/errors.h"
#include "base/process.h"
#include "platform/linux/linux_autostart.h"
#include "platform/linux/linux_platform.h"
#include "platform/update_files.h"
#include "platform/update_scripts.h"

#include <QDir>
#include <QFileInfo>

namespace lumivo {

QCoro::Task<> LinuxPlatform::startUpdateInstaller(const UpdateHandover& handover)
{
    if (handover.unpackedDir.isEmpty())
        throw StateError(QStringLiteral("a disk image cannot be installed on Linux"));
    const QString installer = findInstaller(handover.unpackedDir, QStringLiteral("install_linux.sh"));
    if (installer.isEmpty())
        throw StateError(QStringLiteral("install_linux.sh not found in the update package"));
    const QString prefix = updateTargetFolders(handover.executablePath).value(0);
    if (prefix.isEmpty())
        throw StateError(QStringLiteral("no install prefix above %1").arg(handover.executablePath));
    const QString script = linuxHandoverScript(installer, prefix, handover.agentPid);
    const QStringList bash{QStringLiteral("/bin/bash"), QStringLiteral("-lc"), script};
    // Under the user service manager the agent's unit would end the installer with the agent:
    // it runs in a transient unit of its own instead.
    if (linux_desktop::userServiceManagerRunning()) {
        const QStringList transient{QStringLiteral("--user"), QStringLiteral("--collect"), QStringLiteral("--quiet"),
                                    QStringLiteral("--unit=lumivo-remote-agent-update-%1").arg(handover.agentPid)};
        const ProcessResult started =
            co_await runProcess(QStringLiteral("systemd-run"), transient + bash, std::chrono::seconds(15));
        if (started.succeeded())
            co_return;
    }
    if (!startDetached(bash.first(), bash.mid(1)))
        throw StateError(QStringLiteral("/bin/bash could not be started"));
}

QStringList LinuxPlatform::updateTargetFolders(const QString& executablePath) const
{
    const QDir bin = QFileInfo(executablePath).absoluteDir();
    QDir prefix = bin;
    if (!prefix.cdUp())
        return {};
    return {prefix.absolutePath(), bin.absolutePath()};
}

} // namespace lumivo
