#include "platform/linux/linux_route_table.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>
#include <QtEndian>

namespace lumivo::linux_desktop {
namespace {

constexpr uint kRouteUp = 0x1;      // RTF_UP
constexpr uint kRouteGateway = 0x2; // RTF_GATEWAY
constexpr uint kArpComplete = 0x2;  // ATF_COM

QStringList fieldsOf(const QString& line)
{
    static const QRegularExpression whitespace(QStringLiteral(R"(\s+)"));
    return line.trimmed().split(whitespace, Qt::SkipEmptyParts);
}

} // namespace

std::optional<QString> defaultGatewayFromRouteTable(const QString& procNetRoute)
{
    // Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT; addresses are the
    // network-order bytes printed as a native-order hexadecimal number.
    std::optional<QString> best;
    uint bestMetric = 0;
    const QStringList lines = procNetRoute.split(QLatin1Char('\n'));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = fieldsOf(lines[i]);
        if (fields.size() < 8)
            continue;
        bool ok[5] = {};
        const uint destination = fields[1].toUInt(&ok[0], 16);
        const uint gateway = fields[2].toUInt(&ok[1], 16);
        const uint flags = fields[3].toUInt(&ok[2], 16);
        const uint metric = fields[6].toUInt(&ok[3]);
        const uint mask = fields[7].toUInt(&ok[4], 16);
        if (!(ok[0] && ok[1] && ok[2] && ok[3] && ok[4]))
            continue;
        if (destination != 0 || mask != 0 || (flags & (kRouteUp | kRouteGateway)) != (kRouteUp | kRouteGateway))
            continue;
        if (best && metric >= bestMetric)
            continue;
        best = QHostAddress(qFromBigEndian<quint32>(gateway)).toString();
        bestMetric = metric;
    }
    return best;
}

QString macFromArpTable(const QString& procNetArp, const QString& ip)
{
    // IP address, HW type, Flags, HW address, Mask, Device
    static const QString noAddress = QStringLiteral("00:00:00:00:00:00");
    const QStringList lines = procNetArp.split(QLatin1Char('\n'));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = fieldsOf(lines[i]);
        if (fields.size() < 4 || fields[0] != ip)
            continue;
        bool ok = false;
        const uint flags = fields[2].toUInt(&ok, 16);
        if (ok && (flags & kArpComplete) && fields[3] != noAddress)
            return fields[3].toUpper();
    }
    return QString();
}

} // namespace lumivo::linux_desktop
