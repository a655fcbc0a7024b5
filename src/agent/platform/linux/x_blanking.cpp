#include "platform/linux/x_blanking.h"

#include <QRegularExpression>

namespace lumivo {

std::optional<XBlanking> parseXsetQuery(const QString& output)
{
    static const QRegularExpression timeout(QStringLiteral(R"(^\s*timeout:\s+(\d+)\s)"),
                                            QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = timeout.match(output + QLatin1Char('\n'));
    if (!match.hasMatch())
        return std::nullopt;
    XBlanking blanking;
    blanking.screenSaverTimeout = match.captured(1).toInt();
    blanking.dpmsEnabled = output.contains(QStringLiteral("DPMS is Enabled"));
    return blanking;
}

} // namespace lumivo
