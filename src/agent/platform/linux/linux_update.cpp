// Linux hand-over: the package's install_linux.sh gets the install prefix (the folder above the
// running executable's bin/) and the agent's process id, waits for the agent to end, replaces the
// tree and starts the new agent.
#include "base/errors.h"
#include "base/process.h"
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
    const QString arguments = shellWord(prefix) + QLatin1Char(' ') + QString::number(handover.agentPid);
    if (!startDetached(QStringLiteral("/bin/bash"), {QStringLiteral("-lc"), installerScript(installer, arguments)}))
        throw StateError(QStringLiteral("/bin/bash could not be started"));
    co_return;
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
