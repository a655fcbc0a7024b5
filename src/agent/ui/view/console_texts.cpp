/*
 * Pure helpers turning the agent configuration and schedule JSON into display texts, with a
 * fallback for each absent value. Schedule fields are read through member, which yields a null
 * Json for a non-object or a missing key, so every schedule helper accepts any JSON.
 */
#include "ui/view/console_texts.h"

#include "l10n/tr.h"
#include "ui/rules/weekdays_text.h"

namespace lumivo::ui {

QString deviceIdText(const std::optional<AgentConfig>& config)
{
    // A whitespace-only id counts as unregistered; "  " shows the not-registered text.
    const QString id = config ? config->deviceId.trimmed() : QString();
    return id.isEmpty() ? lumivo::tr("장비 미등록") : id;
}

bool pairedConfig(const std::optional<AgentConfig>& config)
{
    // Unlike deviceIdText this does not trim, so an id of " " with a token counts as paired.
    return config && !config->deviceId.isEmpty() && !config->token.isEmpty();
}

QString scheduleSectionLabel(const QString& venueName)
{
    return venueName.isEmpty() ? lumivo::tr("스케줄") : lumivo::tr("스케줄 · {0}", venueName);
}

namespace {
// Returns a copy of the member or a null Json. Callers then test its type, so a missing key and a
// wrong type behave alike.
Json member(const Json& object, const char* key)
{
    if (!object.is_object())
        return Json();
    const auto it = object.find(key);
    return it == object.end() ? Json() : *it;
}
} // namespace

bool scheduleEnabled(const Json& schedule)
{
    const Json value = member(schedule, "enabled");
    // Only a JSON true enables; the string "true" or the number 1 does not.
    return value.is_boolean() && value.get<bool>();
}

QString scheduleTime(const Json& schedule)
{
    return jsonText(member(schedule, "time"));
}

QString scheduleName(const Json& schedule)
{
    return jsonText(member(schedule, "name"));
}

QString scheduleSubtitle(const Json& schedule)
{
    QString action = jsonText(member(schedule, "actionLabel"));
    if (action.isEmpty())
        action = jsonText(member(schedule, "action"));
    // The separator is always added, so an empty action leaves the text ending in " · ".
    QString text = weekdaysText(member(schedule, "weekdays")) + QStringLiteral(" · ") + action;
    const Json applies = member(schedule, "appliesToThisDevice");
    if (applies.is_boolean() && applies.get<bool>())
        text += lumivo::tr(" · 이 기기 대상");
    return text;
}

QString valueOrDash(const std::optional<QString>& text)
{
    const QString trimmed = text ? text->trimmed() : QString();
    return trimmed.isEmpty() ? QStringLiteral("-") : trimmed;
}

QString portText(const std::optional<quint16>& httpPort, const std::optional<AgentConfig>& config)
{
    if (httpPort)
        return QString::number(*httpPort);
    // Order is bound port, then configured port, then 8765; with nothing known the text is "8765".
    return QString::number(config ? config->port : 8765);
}

QString networkText(const QString& linkType)
{
    if (linkType == u"wired")
        return lumivo::tr("유선");
    if (linkType == u"wireless")
        return lumivo::tr("무선");
    // Any other value, including an empty one, shows the checking text.
    return lumivo::tr("확인 중…");
}

BannerText bannerText(const std::optional<QString>& notice, bool noticeActive)
{
    // A notice shows only while it is both present and active. Otherwise the standing text is
    // shown with notice false.
    if (noticeActive && notice)
        return {*notice, true};
    return {lumivo::tr("전시관 원격 제어 중입니다"), false};
}

} // namespace lumivo::ui
