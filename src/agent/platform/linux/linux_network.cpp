#include "base/process.h"
#include "platform/linux/linux_network_parsers.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/linux_sysfs_network.h"

#include <QFile>
#include <QStandardPaths>

namespace lumivo {
namespace {

using namespace std::chrono_literals;

// ethtool answers at once; one that hangs must not hold up the health report.
constexpr auto kEthtoolTimeLimit = 10s;

// ethtool lives in /usr/sbin, which a desktop user's PATH often leaves out.
QString findEthtool()
{
    const QString name = QStringLiteral("ethtool");
    const QString onPath = QStandardPaths::findExecutable(name);
    if (!onPath.isEmpty())
        return onPath;
    return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
}

} // namespace

QCoro::Task<std::optional<QString>> LinuxPlatform::hardwareAddress(const QString& iface)
{
    co_return linux_desktop::sysfsHardwareAddress(m_sysRoot, iface);
}

QCoro::Task<LinkDetection> LinuxPlatform::detectLink(const QStringList& addressedInterfaces)
{
    co_return linux_desktop::judgeLink(m_sysRoot, addressedInterfaces);
}

QCoro::Task<QString> LinuxPlatform::detectWolArmed(QStringList addressedInterfaces)
{
    const QString unknown = QStringLiteral("unknown");
    // Only a wired adapter receives magic packets; the one carrying an address is the one to ask about.
    const std::optional<QString> wired =
        linux_desktop::firstWiredAdapter(m_sysRoot, addressedInterfaces);
    if (!wired)
        co_return unknown;
    const QString ethtool = findEthtool();
    if (ethtool.isEmpty())
        co_return unknown;
    const QStringList arguments{*wired}; // GCC 12 rejects a braced list inside a co_await
    const ProcessResult result = co_await runProcess(ethtool, arguments, kEthtoolTimeLimit);
    if (!result.succeeded())
        co_return unknown;
    co_return linux_desktop::parseEthtoolWakeOn(result.outputText());
}

QCoro::Task<QString> LinuxPlatform::detectChassis()
{
    QFile file(m_sysRoot + QStringLiteral("/class/dmi/id/chassis_type"));
    if (!file.open(QIODevice::ReadOnly))
        co_return QStringLiteral("unknown");
    co_return linux_desktop::chassisFromSmbiosType(QString::fromUtf8(file.readAll()));
}

void LinuxPlatform::openExternalUrl(const QString& url) { startDetached(QStringLiteral("xdg-open"), {url}); }

} // namespace lumivo
