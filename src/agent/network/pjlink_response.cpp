#include "network/pjlink_response.h"

#include <QStringList>

namespace lumivo {

PjlinkResponse PjlinkResponse::parse(const QString& text)
{
    const QString line = text.trimmed();
    // "%1" + four letters + "=" come before the answer.
    constexpr int kAnswerStart = 7;
    if (line.size() >= kAnswerStart && line.startsWith(QLatin1Char('%'))) {
        const QString value = line.mid(kAnswerStart);
        static const QStringList failures{QStringLiteral("ERR1"), QStringLiteral("ERR2"), QStringLiteral("ERR3"),
                                          QStringLiteral("ERR4"), QStringLiteral("ERRA")};
        return {value, !failures.contains(value)};
    }
    return {line, false};
}

PjlinkBanner PjlinkBanner::parse(const QString& line)
{
    const QStringList words = line.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    PjlinkBanner banner;
    banner.pjlink = !words.isEmpty() && words[0] == u"PJLINK";
    if (!banner.pjlink)
        return banner;
    banner.hasMode = words.size() >= 2;
    banner.wantsAuth = banner.hasMode && words[1] == u"1";
    if (words.size() >= 3)
        banner.random = words[2];
    return banner;
}

PjlinkProbe PjlinkBanner::probe() const
{
    if (!pjlink)
        return PjlinkProbe::notPjlink;
    return wantsAuth ? PjlinkProbe::auth : PjlinkProbe::open;
}

QString toString(PjlinkProbe probe)
{
    switch (probe) {
    case PjlinkProbe::open:
        return QStringLiteral("PjlinkProbe.open");
    case PjlinkProbe::auth:
        return QStringLiteral("PjlinkProbe.auth");
    case PjlinkProbe::notPjlink:
        break;
    }
    return QStringLiteral("PjlinkProbe.notPjlink");
}

} // namespace lumivo
