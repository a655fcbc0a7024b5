#pragma once
// The kernel's IPv4 routing and neighbour tables as /proc/net/route and /proc/net/arp show them
// (for the network namespace of the reading process).
#include <QString>
#include <optional>

namespace lumivo::linux_desktop {

// The gateway of the default route with the lowest metric, or none.
std::optional<QString> defaultGatewayFromRouteTable(const QString& procNetRoute);

// The complete neighbour entry's hardware address for `ip`, upper-case; "" when there is none.
QString macFromArpTable(const QString& procNetArp, const QString& ip);

} // namespace lumivo::linux_desktop
