/*
 * Caches the last known state of the three remote-control prerequisites and runs the actions that
 * change them. The refresh methods only update the optionals and the list that the getters return.
 * The open actions and disableSleep ask the host or the platform, store the answer, add a history
 * line worded for this OS, and call notify so listeners re-read the state. They then return a JSON
 * result naming the outcome.
 */
#include "device/permissions.h"

#include "base/errors.h"
#include "device/permission_wording.h"
#include "l10n/tr.h"
#include "platform/platform.h"

namespace lumivo {
QCoro::Task<> Permissions::refreshAccessibilityStatus()
{
    m_accessibilityTrusted = co_await m_host.accessibilityTrusted();
}

QCoro::Task<> Permissions::refreshScreenRecordingStatus()
{
    m_screenRecordingGranted = co_await m_host.screenRecordingGranted();
}

QCoro::Task<> Permissions::refreshSleepStatus()
{
    try {
        m_sleepDisabled = co_await platform().readSleepDisabled();
        m_sleepStillPossible = platform().sleepStillPossible();
    } catch (const std::exception&) {
        // Both sleep fields are cleared together on a failed read, so sleepDisabled reads as
        // unknown and no stale list of remaining sleep causes is left behind.
        m_sleepDisabled.reset();
        m_sleepStillPossible.clear();
    }
}

QCoro::Task<Json> Permissions::openAccessibilitySettings()
{
    const bool trusted = co_await m_host.requestAccessibility();
    // The request's answer is stored directly, so the getter is current without a separate refresh
    // call.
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
    const bool granted = co_await m_host.requestScreenRecording();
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
    co_await m_host.openSleepSettings();
    m_agent.addHistory(tr(QString::fromUtf8(permissionWording().sleepSettingsOpened)), level::info);
    m_agent.notify();
    co_return Json{{"ok", true}, {"target", "EnergySaver"}};
}

QCoro::Task<Json> Permissions::disableSleep()
{
    co_await platform().disableSleep();
    // The state is read back instead of trusting the call. An unreadable state (none) counts as
    // not disabled and is logged only as an attempt.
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
