/*
 * Reads the kernel's routing and neighbour tables as text from under m_procRoot and hands them to
 * the route-table parsers. A table that cannot be opened reaches the parser as an empty string.
 */
#include "platform/linux/linux_platform.h"
#include "platform/linux/linux_route_table.h"

#include <QFile>

namespace lumivo {
namespace {

QString readProcFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

QCoro::Task<std::optional<QString>> LinuxPlatform::defaultGateway()
{
    co_return linux_desktop::defaultGatewayFromRouteTable(readProcFile(m_procRoot + QStringLiteral("/net/route")));
}

QCoro::Task<QString> LinuxPlatform::gatewayMac(const QString& gateway)
{
    co_return linux_desktop::macFromArpTable(readProcFile(m_procRoot + QStringLiteral("/net/arp")), gateway);
}

} // namespace lumivo
