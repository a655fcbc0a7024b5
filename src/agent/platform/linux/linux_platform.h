#pragma once
#include "platform/linux/linux_wake_on_lan.h"
#include "platform/linux/sleep_inhibitors.h"
#include "platform/platform.h"

#include <functional>
#include <memory>

namespace lumivo {

// Linux desktop: XDG folders and autostart, systemd power commands, network facts from sysfs and
// the kernel's interface list and ethtool netlink.
class LinuxPlatform : public Platform {
public:
    QString osName() const override { return QStringLiteral("linux"); }
    QString supportDir(const QString& home) const override;
    AutostartOutcome ensureAutostart(const AutostartContext& context) override;
    bool handOverToService(const QString& home) override;
    void stopKeepAlive(const QString& home) override;
    bool startPower(PowerAction action) override;

    QCoro::Task<std::optional<QString>> hardwareAddress(const QString& iface) override;
    QCoro::Task<LinkDetection> detectLink(const QStringList& addressedInterfaces) override;
    QCoro::Task<QString> detectWolArmed(QStringList addressedInterfaces) override;
    QCoro::Task<QString> detectChassis() override;
    bool isVirtualAdapter(const QString& iface) const override;
    void openExternalUrl(const QString& url) override;
    QCoro::Task<std::optional<bool>> readSleepDisabled() override;
    QStringList sleepStillPossible() const override { return m_sleepStillPossible; }
    QCoro::Task<> disableSleep() override;
    QStringList pasteShortcut() const override { return {QStringLiteral("ctrl"), QStringLiteral("v")}; }
    QCoro::Task<> captureScreenToFile(const QString& path, std::optional<DisplayRect> region, double scale) override;
    std::unique_ptr<ProcessTable> processTable() override;
    QCoro::Task<std::optional<LauncherProgram>> readLauncher(const QString& path) override;
    QCoro::Task<std::optional<double>> systemVolumeFreePercent() override;
    QCoro::Task<std::optional<QString>> defaultGateway() override;
    QCoro::Task<QString> gatewayMac(const QString& gateway) override;
    QCoro::Task<> startUpdateInstaller(const UpdateHandover& handover) override;
    QStringList updateTargetFolders(const QString& executablePath) const override;
    QString manualPackageKind() const override { return QStringLiteral(".deb"); }

    // Where sysfs and DMI are read from; tests point it at a folder of their own.
    void setSysRoot(const QString& root) { m_sysRoot = root; }

    // Where the kernel's routing and neighbour tables are read from (normally "/proc").
    void setProcRoot(const QString& root) { m_procRoot = root; }

    // How an adapter's Wake-on-LAN state is read (the kernel's by default); tests give their own.
    using WakeOnLanReader = std::function<linux_desktop::WakeOnLanReading(const QString& iface)>;
    void setWakeOnLanReader(WakeOnLanReader reader) { m_readWakeOnLan = std::move(reader); }

    // Where systemd's unit overrides are read from; tests point it at a folder of their own.
    void setSystemdRoot(const QString& root) { m_systemdRoot = root; }

    // The buses the sleep inhibitors are asked on; tests start their own.
    void setSleepBuses(QDBusConnection systemBus, QDBusConnection sessionBus)
    {
        m_inhibitors = std::make_unique<SleepInhibitors>(std::move(systemBus), std::move(sessionBus));
    }

private:
    bool sleepTargetsMasked() const;

    QString m_sysRoot = QStringLiteral("/sys");
    QString m_procRoot = QStringLiteral("/proc");
    QString m_systemdRoot = QStringLiteral("/etc/systemd/system");
    WakeOnLanReader m_readWakeOnLan = linux_desktop::readWakeOnLan;
    std::unique_ptr<SleepInhibitors> m_inhibitors = std::make_unique<SleepInhibitors>();
    QStringList m_sleepStillPossible;
};

} // namespace lumivo
