#pragma once
// Readers of what macOS's route, netstat and arp print about the default gateway. Pure
// functions, tested with real outputs on any machine.
#include <QString>
#include <optional>

namespace lumivo::macos {

// The gateway line of `route -n get default`.
std::optional<QString> parseRouteGetGateway(const QString& routeOutput);

// The gateway of the first "default" row of `netstat -rn -f inet` that names an IPv4 address.
std::optional<QString> parseNetstatDefaultGateway(const QString& netstatOutput);

// The hardware address on the first line of `arp -a <gateway>` that names the gateway, upper-case
// with ":" separators (groups stay as printed, not zero-padded); "" when there is none.
QString parseArpMac(const QString& arpOutput, const QString& gateway);

} // namespace lumivo::macos
