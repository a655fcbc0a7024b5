#pragma once
// The first hops towards the internet and what they say about address translation.
#include <QString>
#include <QStringList>
#include <optional>

namespace lumivo {

// The answering hops of `traceroute -n` output, in order (a hop without an answer adds nothing).
QStringList parseTraceHops(const QString& output);

// Private, loopback, link-local and carrier-grade NAT IPv4 ranges.
bool isPrivateIpv4(const QString& address);

// "no_internet" without a public address, "unknown" with fewer than two hops, "double_nat" when
// the second hop is private (a second router behind ours), else "ok".
QString natVerdict(const QStringList& hops, const std::optional<QString>& publicIp);

} // namespace lumivo
