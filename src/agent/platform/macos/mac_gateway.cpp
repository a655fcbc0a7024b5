#include "base/process.h"
#include "platform/macos/mac_platform.h"
#include "platform/macos/mac_route_parsers.h"

namespace lumivo {
namespace {

using namespace std::chrono_literals;

// These read the kernel's tables and answer at once; one that hangs must not hold up a diagnosis.
constexpr auto kTableCommandLimit = 5s;

} // namespace

QCoro::Task<std::optional<QString>> MacPlatform::defaultGateway()
{
    const QStringList routeGet{QStringLiteral("-n"), QStringLiteral("get"), QStringLiteral("default")};
    const std::optional<QString> route = co_await commandOutput(QStringLiteral("route"), routeGet, kTableCommandLimit);
    if (route) {
        if (std::optional<QString> gateway = macos::parseRouteGetGateway(*route))
            co_return gateway;
    }
    const QStringList table{QStringLiteral("-rn"), QStringLiteral("-f"), QStringLiteral("inet")};
    const std::optional<QString> netstat = co_await commandOutput(QStringLiteral("netstat"), table, kTableCommandLimit);
    if (!netstat)
        co_return std::nullopt;
    co_return macos::parseNetstatDefaultGateway(*netstat);
}

QCoro::Task<QString> MacPlatform::gatewayMac(const QString& gateway)
{
    const QString host = gateway; // copied before the wait: the caller's may be gone by then
    const QStringList arguments{QStringLiteral("-a"), host};
    const std::optional<QString> output = co_await commandOutput(QStringLiteral("arp"), arguments, kTableCommandLimit);
    co_return output ? macos::parseArpMac(*output, host) : QString();
}

} // namespace lumivo
