#include "platform/macos/mac_route_parsers.h"

#include <QRegularExpression>

namespace lumivo::macos {

std::optional<QString> parseRouteGetGateway(const QString& routeOutput)
{
    static const QRegularExpression gateway(QStringLiteral(R"(gateway:\s*([\d.]+))"));
    const QRegularExpressionMatch match = gateway.match(routeOutput);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

std::optional<QString> parseNetstatDefaultGateway(const QString& netstatOutput)
{
    static const QRegularExpression whitespace(QStringLiteral(R"(\s+)"));
    static const QRegularExpression dottedQuad(QStringLiteral(R"(^\d+\.\d+\.\d+\.\d+$)"));
    for (const QString& line : netstatOutput.split(QLatin1Char('\n'))) {
        const QStringList fields = line.trimmed().split(whitespace, Qt::SkipEmptyParts);
        if (fields.size() < 2)
            continue;
        if (fields[0] == u"default" && dottedQuad.match(fields[1]).hasMatch())
            return fields[1];
    }
    return std::nullopt;
}

QString parseArpMac(const QString& arpOutput, const QString& gateway)
{
    static const QRegularExpression mac(QStringLiteral(R"([0-9A-Fa-f]{1,2}(?:[:-][0-9A-Fa-f]{1,2}){5})"));
    for (const QString& line : arpOutput.split(QLatin1Char('\n'))) {
        if (!line.contains(gateway))
            continue;
        const QRegularExpressionMatch match = mac.match(line);
        if (match.hasMatch())
            return match.captured(0).toUpper().replace(QLatin1Char('-'), QLatin1Char(':'));
    }
    return QString();
}

} // namespace lumivo::macos
