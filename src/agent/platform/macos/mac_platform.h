#pragma once
#include "platform/platform.h"

namespace lumivo {

// macOS: runs the system's own commands (pmset, networksetup, ifconfig, sysctl, route, netstat, arp,
// osascript, open)
// with argument lists and parses what they print.
class MacPlatform : public Platform {
public:
    QString osName() const override { return QStringLiteral("macos"); }
    QString supportDir(const QString& home) const override;
    AutostartOutcome ensureAutostart(const AutostartContext& context) override;
    void stopKeepAlive(const QString& home) override;
    bool startPower(PowerAction action) override;

    QCoro::Task<std::optional<QString>> hardwareAddress(const QString& iface) override;
    QCoro::Task<LinkDetection> detectLink(const QStringList& addressedInterfaces) override;
    QCoro::Task<QString> detectWolArmed(QStringList addressedInterfaces) override;
    QCoro::Task<QString> detectChassis() override;
    void openExternalUrl(const QString& url) override;
    QCoro::Task<std::optional<bool>> readSleepDisabled() override;
    QCoro::Task<> disableSleep() override;
    QStringList pasteShortcut() const override { return {QStringLiteral("cmd"), QStringLiteral("v")}; }
    QCoro::Task<> captureScreenToFile(const QString& path, std::optional<DisplayRect> region, double scale) override;
    std::unique_ptr<ProcessTable> processTable() override;
    QCoro::Task<std::optional<LauncherProgram>> readLauncher(const QString& path) override;
    QCoro::Task<std::optional<double>> systemVolumeFreePercent() override;
    QCoro::Task<std::optional<QString>> defaultGateway() override;
    QCoro::Task<QString> gatewayMac(const QString& gateway) override;
    QCoro::Task<> startUpdateInstaller(const UpdateHandover& handover) override;
    QStringList updateTargetFolders(const QString& executablePath) const override;
    QString manualPackageKind() const override { return QStringLiteral(".dmg"); }
};

} // namespace lumivo
