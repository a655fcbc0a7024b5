#include "device/permissions.h"

#include "channel/system_channel.h"
#include "core/errors.h"
#include "device/permission_wording.h"
#include "l10n/tr.h"
#include "platform/platform.h"

namespace lumivo {
namespace {

bool flagOf(const Json& answer, const char* key)
{
    if (!answer.is_object())
        return false;
    const auto it = answer.find(key);
    return it != answer.end() && it->is_boolean() && it->get<bool>();
}

// Fails when the host answered a map with "ok" false.
void throwIfRefused(const Json& answer, const char* fallback)
{
    if (!answer.is_object())
        return;
    const auto ok = answer.find("ok");
    if (ok == answer.end() || !ok->is_boolean() || ok->get<bool>())
        return;
    const QString error = memberText(answer, "error");
    throw StateError(error.isEmpty() ? QString::fromLatin1(fallback) : error);
}

} // namespace

QCoro::Task<bool> Permissions::statusFlag(const QString& method, const char* key)
{
    try {
        const Json answer = co_await m_channel.invokeOrThrow(method);
        co_return flagOf(answer, key);
    } catch (const std::exception&) {
        co_return false;
    }
}

QCoro::Task<> Permissions::refreshAccessibilityStatus()
{
    m_accessibilityTrusted = co_await statusFlag(QStringLiteral("accessibilityStatus"), "trusted");
}

QCoro::Task<> Permissions::refreshScreenRecordingStatus()
{
    m_screenRecordingGranted = co_await statusFlag(QStringLiteral("screenRecordingStatus"), "granted");
}

QCoro::Task<> Permissions::refreshSleepStatus()
{
    try {
        m_sleepDisabled = co_await platform().readSleepDisabled();
        m_sleepStillPossible = platform().sleepStillPossible();
    } catch (const std::exception&) {
        m_sleepDisabled.reset();
        m_sleepStillPossible.clear();
    }
}

QCoro::Task<Json> Permissions::openAccessibilitySettings()
{
    const Json answer = co_await m_channel.invokeOrThrow(QStringLiteral("requestAccessibility"));
    throwIfRefused(answer, "accessibility request failed");
    const bool trusted = flagOf(answer, "trusted");
    m_accessibilityTrusted = trusted;
    if (trusted)
        m_agent.addHistory(tr(QString::fromUtf8(permissionWording().accessibilityConfirmed)), level::ok);
    else
        m_agent.addHistory(tr(QString::fromUtf8(permissionWording().accessibilityRequested)), level::info);
    m_agent.notify();
    co_return Json{{"ok", true}, {"trusted", trusted}, {"target", "Privacy_Accessibility"}};
}

QCoro::Task<Json> Permissions::openScreenRecordingSettings()
{
    const Json answer = co_await m_channel.invokeOrThrow(QStringLiteral("requestScreenRecording"));
    throwIfRefused(answer, "screen recording request failed");
    const bool granted = flagOf(answer, "granted");
    m_screenRecordingGranted = granted;
    if (granted)
        m_agent.addHistory(tr(QString::fromUtf8(permissionWording().screenRecordingConfirmed)), level::ok);
    else
        m_agent.addHistory(tr(QString::fromUtf8(permissionWording().screenRecordingRequested)), level::info);
    m_agent.notify();
    co_return Json{{"ok", true}, {"granted", granted}, {"target", "Privacy_ScreenCapture"}};
}

QCoro::Task<Json> Permissions::openSleepSettings()
{
    const Json answer = co_await m_channel.invokeOrThrow(QStringLiteral("openSleepSettings"));
    throwIfRefused(answer, "failed to open sleep settings");
    m_agent.addHistory(tr(QString::fromUtf8(permissionWording().sleepSettingsOpened)), level::info);
    m_agent.notify();
    co_return Json{{"ok", true}, {"target", "EnergySaver"}};
}

QCoro::Task<Json> Permissions::disableSleep()
{
    co_await platform().disableSleep();
    co_await refreshSleepStatus();
    const bool disabled = m_sleepDisabled.value_or(false);
    if (disabled)
        m_agent.addHistory(tr(QString::fromUtf8(permissionWording().sleepDisabled)), level::ok);
    else
        m_agent.addHistory(tr(QString::fromUtf8(permissionWording().sleepTried)), level::info);
    m_agent.notify();
    co_return Json{{"ok", true}, {"sleepDisabled", disabled}};
}

} // namespace lumivo
