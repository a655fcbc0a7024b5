#include "platform/macos/mac_sleep_status.h"

#include <QRegularExpression>

namespace lumivo {

std::optional<bool> parseSleepDisabled(const QString& pmsetOutput)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    for (const QString& line : pmsetOutput.split(QLatin1Char('\n'))) {
        const QStringList fields = line.trimmed().split(whitespace, Qt::SkipEmptyParts);
        if (fields.size() >= 2 && fields.first() == u"sleep")
            return fields.at(1) == u"0";
    }
    return std::nullopt;
}

} // namespace lumivo
