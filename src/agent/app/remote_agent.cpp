/*
 * Builds the central agent object and carries out its state changes. The constructor makes the
 * subsystem parts, binds one reference to each, and wires their periodic tasks, the update
 * commands and the gate's session closer. Configuration is loaded on demand and reread after every
 * save, and history entries go both to the list and to the log. Each state change ends in notify,
 * which emits changed for the interface. The destructor stops work in a set order before any
 * member is destroyed.
 */
#include "app/remote_agent.h"
#include "app/agent_parts.h"

#include "base/agent_log.h"
#include "base/clock.h"
#include "l10n/app_lang.h"
#include "l10n/i18n.h"
#include "l10n/tr.h"

namespace lumivo {

// m_parts is declared before the references, so it is already built when each reference binds to
// its member.
RemoteAgent::RemoteAgent(SystemChannel& channel, QObject* parent)
    : QObject(parent),
      m_channel(channel),
      m_startedAt(AgentClock::instance().nowUtc()),
      m_parts(std::make_unique<Parts>(*this, channel)),
      m_background(m_parts->background),
      m_api(m_parts->api),
      m_link(m_parts->link),
      m_gate(m_parts->gate),
      m_capture(m_parts->capture),
      m_input(m_parts->input),
      m_clipboard(m_parts->clipboard),
      m_files(m_parts->files),
      m_permissions(m_parts->permissions),
      m_watchdog(m_parts->watchdog),
      m_updater(m_parts->updater),
      m_rtc(m_parts->rtc),
      m_health(m_parts->health),
      m_screenshotLog(m_parts->screenshotLog),
      m_dispatcher(m_parts->dispatcher),
      m_poller(m_parts->poller),
      m_relay(m_parts->relay),
      m_pairing(m_parts->pairing),
      m_zeroTouch(m_parts->zeroTouch),
      m_localApi(m_parts->localApi)
{
    // A tick starts its task and does not wait for it.
    setTimerTask(TimerId::Poll, [this] { m_background.spawn(m_poller.pollCommand()); });
    setTimerTask(TimerId::Schedule, [this] { m_background.spawn(m_poller.refreshSchedules()); });
    setTimerTask(TimerId::Watchdog, [this] { m_background.spawn(m_watchdog.tickWatchdog()); });
    setTimerTask(TimerId::Link, [this] { m_background.spawn(m_link.refreshLinkStatus()); });
    setTimerTask(TimerId::ScreenshotLog, [this] { m_background.spawn(m_screenshotLog.upload()); });
    setTimerTask(TimerId::Update, [this] { m_background.spawn(silentUpdateCheck()); });
    // The health report is given a function that reads the updater's current flag, not a value
    // fixed now.
    m_health.setUpdatingFlag([this] { return m_updater.state().updating; });
    // Both command type names run the same installUpdate with the command's payload.
    for (const char* type : {"update", "agent.update"})
        m_dispatcher.addCommand(QString::fromLatin1(type), [this](const QString&, const Json& payload) {
            return m_updater.installUpdate(payload);
        });
    // Ending remote control at the site drops the video session too.
    m_gate.setRtcSessionCloser([this] { return m_rtc.closeWithoutWaiting(); });
}

const std::shared_ptr<webrtc::WebRtcSession>& RemoteAgent::rtcSession() const { return m_rtc.rtcSession(); }

QCoro::Task<> RemoteAgent::silentUpdateCheck()
{
    co_await m_updater.checkForUpdate(true);
}

QCoro::Task<> RemoteAgent::installAvailableUpdateQuietly()
{
    co_await m_updater.installAvailableUpdate();
}

void RemoteAgent::setWebRtcEngine(std::unique_ptr<webrtc::Engine> engine) { m_rtc.setEngine(std::move(engine)); }

QCoro::Task<> RemoteAgent::pairWithInstallCode(const QString& code, const QString& name)
{
    return m_pairing.pairWithInstallCode(code, name);
}

bool RemoteAgent::watchdogHalted() const { return m_watchdog.halted(); }

RemoteAgent::~RemoteAgent()
{
    // Let started work end before the state it reads goes away.
    m_timers.cancelAll();
    m_relay.shutdown();
    m_localApi.close();
    // A live screen session stops capturing and tells its controller before the agent goes.
    m_rtc.closeWithoutWaiting();
    // Refuses an open prompt so the requests waiting on it can finish.
    m_gate.close();
    // Waits at most 10 seconds for spawned work. After that, the members are destroyed in reverse
    // declaration order, the parts before the state they read.
    m_background.waitIdle(std::chrono::seconds(10));
}

const AgentConfig& RemoteAgent::reloadConfig()
{
    // Each reload replaces the whole record and hands the current token to the log as a secret, so
    // a token saved later by pairing is covered too.
    m_config = AgentConfig::load(configFolder());
    if (AgentLog* log = AgentLog::installed())
        log->setSecrets({m_config->token});
    return *m_config;
}

const AgentConfig& RemoteAgent::ensureConfig()
{
    // Loads only on first use; later calls return the record already held.
    return m_config ? *m_config : reloadConfig();
}

void RemoteAgent::addHistory(const QString& message, const QString& entryLevel)
{
    // Every entry is also written to the log, at the log level its history level maps to, and then
    // observers are notified.
    m_history.add(message, entryLevel);
    if (AgentLog* log = AgentLog::installed())
        log->write(historyLogLevel(entryLevel), message);
    notify();
}

void RemoteAgent::clearHistory()
{
    m_history.clear();
    notify();
}

void RemoteAgent::saveAndReload(const ConfigUpdates& updates)
{
    // When the save throws, reloadConfig is not reached and the held record keeps its old values.
    AgentConfig::savePairing(configFolder(), updates);
    reloadConfig();
}

void RemoteAgent::setCodeRequired(bool on)
{
    // Does nothing before a configuration has been loaded, unlike setRemoteSettings and
    // setLanguage, which load it first.
    if (!m_config)
        return;
    saveAndReload({{QString::fromLatin1(configkey::codeRequired), on ? "1" : "0"}});
    // Turning the site code off also drops any site-code prompt that is waiting.
    if (!on)
        m_gate.clearSiteCodePrompt();
    addHistory(on ? lumivo::tr("현장 코드 2차인증을 켰습니다.") : lumivo::tr("현장 코드 2차인증을 껐습니다."),
               level::ok);
    notify();
}

void RemoteAgent::setConsentRequired(bool on)
{
    if (!m_config)
        return;
    saveAndReload({{QString::fromLatin1(configkey::consentRequired), on ? "1" : "0"}});
    addHistory(on ? lumivo::tr("원격제어 동의 팝업을 켰습니다.") : lumivo::tr("원격제어 동의 팝업을 껐습니다."),
               level::ok);
    notify();
}

void RemoteAgent::setRemoteSettings(const QString& internalUrl, const QString& mode)
{
    const AgentConfig& current = ensureConfig();
    // Any mode other than internal, after trimming and lower-casing, is saved as external: "
    // Internal " gives internal, and "lan" gives external.
    const QString modeText =
        mode.trimmed().toLower() == u"internal" ? QStringLiteral("internal") : QStringLiteral("external");
    // A blank field falls back to the current internal URL, normalized like a typed one.
    const QString url = normalizeApiUrl(internalUrl.trimmed().isEmpty() ? current.internalApiUrl : internalUrl);
    ConfigUpdates updates{{QString::fromLatin1(configkey::remoteMode), modeText.toStdString()}};
    // A blank field keeps the built-in example address an example, not a configured server.
    if (!internalUrl.trimmed().isEmpty() || current.internalApiUrlSet)
        updates.emplace_back(QString::fromLatin1(configkey::internalApiUrl), url.toStdString());
    saveAndReload(updates);
    // The relay reconnects by itself, to the server of the new mode.
    m_background.spawn(m_relay.closeSocket());
    // Reads m_config after the reload, so the line shows the values as the file now holds them.
    addHistory(lumivo::tr("원격 설정 저장: 모드={0}, 내부서버={1}", m_config->remoteMode, m_config->internalApiUrl),
               level::ok);
    notify();
}

void RemoteAgent::setLanguage(AppLang lang)
{
    ensureConfig();
    saveAndReload({{QString::fromLatin1(configkey::lang), langCode(lang).toStdString()}});
    // The live language switches only after the save has succeeded.
    I18n::instance().setLang(lang);
    notify();
}

void RemoteAgent::openHomeWindow()
{
    // Each window method notifies only when a flag really changes.
    if (m_homeWindowOpen)
        return;
    m_homeWindowOpen = true;
    notify();
}

void RemoteAgent::openSettings()
{
    if (m_settingsOpen)
        return;
    m_settingsOpen = true;
    notify();
}

void RemoteAgent::closeSettings()
{
    if (!m_settingsOpen)
        return;
    m_settingsOpen = false;
    notify();
}

void RemoteAgent::onWindowHidden()
{
    // Hiding the window clears the home window and settings flags together.
    if (!m_homeWindowOpen && !m_settingsOpen)
        return;
    m_homeWindowOpen = false;
    m_settingsOpen = false;
    notify();
}

} // namespace lumivo
