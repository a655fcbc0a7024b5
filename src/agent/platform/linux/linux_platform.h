#pragma once
#include "platform/platform.h"

namespace lumivo {

// Linux desktop: XDG folders and autostart, systemd power commands, network facts from sysfs and
// the kernel's interface list (a child process only where no interface exists, such as ethtool).
class LinuxPlatform : public Platform {
public:
    QString osName() const override { return QStringLiteral("linux"); }
    QString supportDir(const QString& home) const override;
    AutostartOutcome ensureAutostart(const AutostartContext& context) override;
    bool startPower(PowerAction action) override;

    QCoro::Task<std::optional<QString>> hardwareAddress(const QString& iface) override;
    QCoro::Task<LinkDetection> detectLink(const QStringList& addressedInterfaces) override;
    QCoro::Task<QString> detectWolArmed() override;
    QCoro::Task<QString> detectChassis() override;
    void openExternalUrl(const QString& url) override;
    QCoro::Task<std::optional<bool>> readSleepDisabled() override;
    QCoro::Task<> disableSleep() override;
    QStringList pasteShortcut() const override { return {QStringLiteral("ctrl"), QStringLiteral("v")}; }
    QCoro::Task<> captureScreenToFile(const QString& path, std::optional<ScreenRegion> region, double scale) override;
    QCoro::Task<> startUpdateInstaller(const UpdateHandover& handover) override;

    // Where sysfs and DMI are read from; tests point it at a folder of their own.
    void setSysRoot(const QString& root) { m_sysRoot = root; }

    // Where systemd's unit overrides are read from; tests point it at a folder of their own.
    void setSystemdRoot(const QString& root) { m_systemdRoot = root; }

private:
    bool sleepTargetsMasked() const;

    QString m_sysRoot = QStringLiteral("/sys");
    QString m_systemdRoot = QStringLiteral("/etc/systemd/system");
};

} // namespace lumivo
