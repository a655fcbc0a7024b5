/*
 * Turns traceroute output into a list of hop addresses and judges address translation from them.
 * isPrivateIpv4 checks only the first two octets. natVerdict looks at just two facts: whether a
 * public address exists, and the second answering hop.
 */
#include "network/router_trace.h"

#include <QRegularExpression>

namespace lumivo {

QStringList parseTraceHops(const QString& output)
{
    // A hop line begins with its number and whitespace, so the header line of traceroute is
    // skipped.
    static const QRegularExpression hopLine(QStringLiteral(R"(^\d+\s)"));
    static const QRegularExpression address(QStringLiteral(R"(\d{1,3}(?:\.\d{1,3}){3})"));
    QStringList hops;
    for (const QString& rawLine : output.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (!hopLine.match(line).hasMatch())
            continue;
        // The first dotted address on the line is taken as the hop. A line of only "*" adds
        // nothing, so hops[1] is the second answering hop, not always hop 2.
        const QRegularExpressionMatch hop = address.match(line);
        if (hop.hasMatch())
            hops.append(hop.captured(0));
    }
    return hops;
}

bool isPrivateIpv4(const QString& address)
{
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    bool firstOk = false;
    bool secondOk = false;
    const int a = parts[0].toInt(&firstOk);
    const int b = parts[1].toInt(&secondOk);
    if (!firstOk || !secondOk)
        return false;
    // The octets are checked as a = 172 and b = 20, which falls within 16..31 and so counts as
    // private. With a = 100, b must lie in 64..127. Parts three and four are not read.
    return a == 10 || a == 127 || (a == 192 && b == 168) || (a == 172 && b >= 16 && b <= 31) ||
           (a == 169 && b == 254) || (a == 100 && b >= 64 && b <= 127);
}

QString natVerdict(const QStringList& hops, const std::optional<QString>& publicIp)
{
    // Without a public address the result is "no_internet", whatever the hops say.
    if (!publicIp)
        return QStringLiteral("no_internet");
    if (hops.size() < 2)
        return QStringLiteral("unknown");
    if (isPrivateIpv4(hops[1]))
        return QStringLiteral("double_nat");
    return QStringLiteral("ok");
}

} // namespace lumivo
