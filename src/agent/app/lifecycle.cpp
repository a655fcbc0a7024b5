// Start-up, restart, autostart and the host's tray and window events.
#include "channel/channel_methods.h"
#include "channel/system_channel.h"
#include "base/delays.h"
#include "base/agent_config.h"
#include "base/errors.h"
#include "base/logging.h"
#include "app/remote_agent.h"
#include "base/background_tasks.h"
#include "device/permissions.h"
#include "device/watchdog.h"
#include "l10n/i18n.h"
#include "l10n/tr.h"
#include "lan/local_api.h"
#include "network/network_identity.h"
#include "platform/platform.h"
#include "server/relay.h"
#include "server/zero_touch_pairing.h"

#include <QCoreApplication>

namespace lumivo {

// Watchdog and Link are in every set. Poll needs commands enabled and pairing, Schedule and
// ScreenshotLog need pairing alone, and Update needs a manifest URL. For example, an unpaired
// agent without a manifest URL gets just Watchdog and Link.
std::set<TimerId> plannedTimers(const AgentConfig& config)
{
    std::set<TimerId> timers{TimerId::Watchdog, TimerId::Link};
    if (config.commandEnabled && config.paired())
        timers.insert(TimerId::Poll);
    if (config.paired()) {
        timers.insert(TimerId::Schedule);
        timers.insert(TimerId::ScreenshotLog);
    }
    if (!config.updateManifestUrl.isEmpty())
        timers.insert(TimerId::Update);
    return timers;
}

void RemoteAgent::startTimer(TimerId id, std::chrono::milliseconds period)
{
    // A timer whose task was never registered with setTimerTask is skipped without notice.
    const auto task = m_timerTasks.find(id);
    if (task == m_timerTasks.end())
        return;
    // Polls of a fleet must not reach the server in step after a common start.
    if (id == TimerId::Poll)
        m_timers.replaceSpread(id, period, task->second);
    else
        m_timers.replace(id, period, task->second);
}

// Any exception from a start step ends the start with the Error status, and its message goes to
// lastError and the history. Steps that ran before the exception, such as an opened HTTP server or
// started timers, stay in effect.
QCoro::Task<> RemoteAgent::start()
{
    try {
        co_await runStartSteps();
    } catch (const std::exception& error) {
        m_status = AgentStatus::Error;
        m_lastError = errorText(error);
        addHistory(lumivo::tr("시작 실패: {0}", errorText(error)), level::error);
        notify();
    }
}

QCoro::Task<> RemoteAgent::runStartSteps()
{
    // A flag guards this call, so the second pass through here on restart does not set the handler
    // again.
    registerNativeHandlers();
    if (const int removed = AgentConfig::removeInterruptedSaves(configFolder()))
        qCInfo(lcApp) << "removed" << removed << "temporary files of interrupted saves";
    // Reads the file again instead of keeping the loaded record, so a restart picks up saved
    // changes.
    const AgentConfig& config = reloadConfig();
    I18n::instance().initFrom(config.language);
    addHistory(lumivo::tr("Agent 시작"));
    addHistory(lumivo::tr("설정 폴더: {0}", configFolder()));

    // Catches its own errors, so a failed autostart registration only leaves a warning and
    // start-up goes on.
    ensureAutostart();
    co_await m_watchdog.loadWatchedConfig();

    m_currentIp = localIp();
    m_currentMac = co_await macAddress();

    co_await m_permissions.refreshAccessibilityStatus();
    co_await m_permissions.refreshScreenRecordingStatus();
    co_await m_permissions.refreshSleepStatus();

    m_localApi.startHttp();
    // A server that did not start has no port; the history line then shows "-", as it does for a
    // missing IP.
    const std::optional<quint16> port = m_localApi.httpPort();
    addHistory(lumivo::tr("현재 IP {0} · 포트 {1}", m_currentIp.value_or(QStringLiteral("-")),
                          port ? QString::number(*port) : QStringLiteral("-")),
               level::ok);

    const std::set<TimerId> planned = plannedTimers(config);
    startTimer(TimerId::Watchdog, delays::watchdogPeriod);
    if (planned.contains(TimerId::Poll))
        startTimer(TimerId::Poll, config.pollInterval);
    if (planned.contains(TimerId::Schedule)) {
        startTimer(TimerId::Schedule, delays::schedulePeriod);
        startTimer(TimerId::ScreenshotLog, delays::screenshotLogPeriod);
    }
    if (config.relayEnabled && config.paired())
        m_relay.ensureRunning();

    // Update is planned only while a manifest URL is set, so its old timer is cancelled first.
    // That way, when start runs again without the URL, no earlier Update timer keeps ticking.
    m_timers.cancel(TimerId::Update);
    m_timers.cancel(TimerId::Link);
    // The timer's first tick is the start-up check: the manifest is fetched once, not twice.
    if (planned.contains(TimerId::Update))
        startTimer(TimerId::Update, delays::updatePeriod);
    startTimer(TimerId::Link, delays::linkPeriod);

    m_status = config.paired() ? AgentStatus::Online : AgentStatus::Pairing;
    addHistory(config.paired() ? lumivo::tr("Agent 온라인") : lumivo::tr("설치코드 페어링 대기"));
    notify();
    // A fleet machine configured with an install code pairs itself; not awaited, it may take long.
    if (m_zeroTouch.wanted())
        m_background.spawn(m_zeroTouch.run());
}

// Tears down in this order: the relay socket is closed and awaited, the local API is closed and
// all six timers are cancelled. Then start runs every step again, including the config reload.
QCoro::Task<> RemoteAgent::restart()
{
    addHistory(lumivo::tr("Agent 재시작"));
    co_await m_relay.closeSocket();
    m_localApi.close();
    for (TimerId id :
         {TimerId::Poll, TimerId::Schedule, TimerId::ScreenshotLog, TimerId::Watchdog, TimerId::Update, TimerId::Link})
        m_timers.cancel(id);
    co_await start();
}

void RemoteAgent::ensureAutostart()
{
    // The executable's path and the HOME variable are what the platform's autostart code is given.
    const AutostartContext context{QCoreApplication::applicationFilePath(), qEnvironmentVariable("HOME")};
    try {
        // Only a newly written entry is recorded; any other outcome leaves no history line.
        if (platform().ensureAutostart(context) == AutostartOutcome::Written)
            addHistory(lumivo::tr("자동시작 등록 완료(다음 로그인부터 적용)"), level::ok);
    } catch (const std::exception& error) {
        addHistory(lumivo::tr("자동시작 등록 실패: {0}", errorText(error)), level::warn);
    }
}

void RemoteAgent::registerNativeHandlers()
{
    if (m_nativeHandlersRegistered)
        return;
    m_nativeHandlersRegistered = true;
    // Tray and window events arrive here by method name. Each known one answers true at once, and
    // update work is spawned rather than awaited, so the reply never waits for it. An unknown
    // method gets an empty Json reply.
    m_channel.setAgentHandler([this](const QString& method, const Json&) -> ChannelReply {
        if (method == agent_event::trayInstallUpdate) {
            m_background.spawn(installAvailableUpdateQuietly());
            return ChannelReply::of(true);
        }
        if (method == agent_event::trayMenuOpened) {
            // Opening the tray menu starts a quiet update check.
            m_background.spawn(silentUpdateCheck());
            return ChannelReply::of(true);
        }
        if (method == agent_event::trayOpenSettings) {
            openSettings();
            return ChannelReply::of(true);
        }
        if (method == agent_event::trayOpenWindow) {
            openHomeWindow();
            return ChannelReply::of(true);
        }
        if (method == agent_event::windowHidden) {
            onWindowHidden();
            return ChannelReply::of(true);
        }
        return ChannelReply::of(Json());
    });
}

} // namespace lumivo
