/*
 * Answers the platform's network and hardware questions on Linux by pointing the linux_desktop
 * readers at m_sysRoot, so tests can swap in a folder of their own. The Wake-on-LAN state comes
 * through the replaceable m_readWakeOnLan reader, and a URL is opened by starting xdg-open
 * detached.
 */
#include "core/process.h"
#include "network/network_identity.h"
#include "platform/linux/linux_network_parsers.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/linux_sysfs_network.h"

#include <QFile>

namespace lumivo {

QCoro::Task<std::optional<QString>> LinuxPlatform::hardwareAddress(const QString& iface)
{
    co_return linux_desktop::sysfsHardwareAddress(m_sysRoot, iface);
}

QCoro::Task<LinkDetection> LinuxPlatform::detectLink(const QStringList& addressedInterfaces)
{
    co_return linux_desktop::judgeLink(m_sysRoot, addressedInterfaces);
}

QCoro::Task<QString> LinuxPlatform::detectWolArmed()
{
    const QString unknown = QStringLiteral("unknown");
    // Only a wired adapter receives magic packets; the one carrying an address is the one to ask about.
    const std::optional<QString> wired =
        linux_desktop::firstWiredAdapter(m_sysRoot, addressedInterfaces(listInterfaces()));
    // When no addressed interface is a wired adapter, the answer is "unknown" and no adapter is
    // asked.
    if (!wired)
        co_return unknown;
    co_return linux_desktop::wakeOnLanText(m_readWakeOnLan(*wired));
}

bool LinuxPlatform::isVirtualAdapter(const QString& iface) const
{
    // Bridges, tunnels and virtual adapters count as virtual; every other kind the classifier
    // returns does not.
    switch (linux_desktop::classifyAdapter(m_sysRoot, iface)) {
    case linux_desktop::AdapterKind::Bridge:
    case linux_desktop::AdapterKind::Tunnel:
    case linux_desktop::AdapterKind::Virtual:
        return true;
    default:
        return false;
    }
}

QCoro::Task<QString> LinuxPlatform::detectChassis()
{
    QFile file(m_sysRoot + QStringLiteral("/class/dmi/id/chassis_type"));
    // An unreadable DMI file reads as "unknown", the same as an unrecognised chassis code.
    if (!file.open(QIODevice::ReadOnly))
        co_return QStringLiteral("unknown");
    co_return linux_desktop::chassisFromSmbiosType(QString::fromUtf8(file.readAll()));
}

void LinuxPlatform::openExternalUrl(const QString& url) { startDetached(QStringLiteral("xdg-open"), {url}); }

} // namespace lumivo
