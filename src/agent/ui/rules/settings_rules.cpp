/*
 * Maps program, Wake-on-LAN and configuration states to the settings page's translated pill texts
 * with colours, its server-mode line and its starting values. These functions read only their
 * arguments.
 */
#include "ui/rules/settings_rules.h"

#include "l10n/tr.h"

namespace lumivo::ui {

namespace {
const QString kGreen = QStringLiteral("#34C57B");
const QString kRed = QStringLiteral("#E03B3B");
const QString kGrey = QStringLiteral("#5C5E62");
const QString kAmber = QStringLiteral("#D9883B");
} // namespace

Tone watchedPill(bool running, bool autoStart)
{
    // Running wins over the auto-start flag. Only a program meant to start by itself that is not
    // running shows red.
    if (running)
        return {lumivo::tr("실행 중"), kGreen};
    if (autoStart)
        return {lumivo::tr("응답 없음"), kRed};
    return {lumivo::tr("중지됨"), kGrey};
}

Tone wolArmedPill(const QString& wolArmed)
{
    if (wolArmed == u"armed")
        return {lumivo::tr("켜짐"), kGreen};
    // Any other text, the empty text included, shows the grey checking pill.
    if (wolArmed == u"not_armed")
        return {lumivo::tr("꺼짐"), kAmber};
    // Not a key of the translation table: Korean in every language.
    return {QStringLiteral("확인 중…"), kGrey};
}

QString remoteModeStatusLine(bool internetOnline, const QString& effectiveMode)
{
    const QString online = internetOnline ? lumivo::tr("연결") : lumivo::tr("끊김");
    // Any mode other than "internal", the empty text included, reads as external.
    const QString mode = effectiveMode == u"internal" ? lumivo::tr("내부") : lumivo::tr("외부");
    return lumivo::tr("현재: 인터넷 {0} · 유효 모드 {1}", online, mode);
}

QString initialRemoteMode(const AgentConfig* config)
{
    // A null configuration, or any mode other than "internal", starts the page on external.
    return config && config->remoteMode == u"internal" ? QStringLiteral("internal") : QStringLiteral("external");
}

QString initialInternalUrl(const AgentConfig* config)
{
    // A null configuration or an empty address falls back to the built-in default address.
    if (config && !config->internalApiUrl.isEmpty())
        return config->internalApiUrl;
    return QStringLiteral("http://192.168.0.10:8012");
}

} // namespace lumivo::ui
