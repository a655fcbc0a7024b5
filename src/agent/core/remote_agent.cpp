#include "core/remote_agent.h"

#include "core/clock.h"
#include "l10n/app_lang.h"
#include "l10n/i18n.h"
#include "l10n/tr.h"
#include "network/network_identity.h"
#include "server/agent_version.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>

namespace lumivo {

RemoteAgent::RemoteAgent(SystemChannel& channel, QObject* parent)
    : QObject(parent),
      m_channel(channel),
      m_startedAt(AgentClock::instance().nowUtc()),
      m_updater(*this, updateHttpClients(), updatePublicKey(), [] { QCoreApplication::exit(0); }),
      m_gate(*this, [this] { return m_api.internetOnline(); }),
      m_capture(*this, m_api, channel),
      m_input(channel, [this](const QString& text) { m_gate.showBannerNotice(text); }),
      m_clipboard(m_gate, m_input, [this](const QString& message) { addHistory(message); }),
      m_files([this](const QString& message, const QString& entryLevel) { addHistory(message, entryLevel); },
              [this](const QString& text) { m_gate.showBannerNotice(text); }),
      m_permissions(*this, channel),
      m_rtc(rtcCallbacks()),
      m_health(*this, m_api, m_link, m_watchdog, m_startedAt),
      m_remoteServices{m_gate, m_capture, m_input, m_clipboard, m_files, m_permissions, m_rtc},
      m_dispatcher(*this, m_health, m_background, powerHooks(), m_remoteServices, m_watchdog),
      m_poller(*this, m_api, m_health, m_dispatcher),
      m_relay(*this, m_api, m_health, m_dispatcher, m_background),
      m_pairing(*this, m_api, [this](const QString& text) { setNotice(text); }, [this] { return restart(); }),
      m_zeroTouch(*this, [this](const QString& code,
                                const QString& name) { return m_pairing.pairWithInstallCode(code, name); }),
      m_localApi(*this, m_dispatcher, m_health, m_background, m_remoteServices, [this] { return restart(); })
{
    // A tick starts its task and does not wait for it.
    setTimerTask(TimerId::Poll, [this] { m_background.spawn(m_poller.pollCommand()); });
    setTimerTask(TimerId::Schedule, [this] { m_background.spawn(m_poller.refreshSchedules()); });
    setTimerTask(TimerId::Watchdog, [this] { m_background.spawn(m_watchdog.tickWatchdog()); });
    setTimerTask(TimerId::Link, [this] { m_background.spawn(m_link.refreshLinkStatus()); });
    setTimerTask(TimerId::ScreenshotLog, [this] { m_background.spawn(m_capture.uploadScreenshot()); });
    setTimerTask(TimerId::Update, [this] { m_background.spawn(silentUpdateCheck()); });
    m_health.setUpdatingFlag([this] { return m_updater.state().updating; });
    for (const char* type : {"update", "agent.update"})
        m_dispatcher.addCommand(QString::fromLatin1(type), [this](const QString&, const Json& payload) {
            return m_updater.installUpdate(payload);
        });
    // Ending remote control at the site drops the video session too.
    m_gate.setRtcSessionCloser([this] { return m_rtc.closeWithoutWaiting(); });
}

update::HttpClients RemoteAgent::updateHttpClients()
{
    return {[this](const AgentConfig& config) { return m_api.makeHttpClient(config); },
            [this](const AgentConfig& config, QNetworkReply* reply) { m_api.applyTlsPolicy(config, reply); }};
}

QCoro::Task<> RemoteAgent::silentUpdateCheck()
{
    co_await m_updater.checkForUpdate(true);
}

QCoro::Task<> RemoteAgent::installAvailableUpdateQuietly()
{
    co_await m_updater.installAvailableUpdate();
}

webrtc::SessionSlot::Callbacks RemoteAgent::rtcCallbacks()
{
    webrtc::SessionSlot::Callbacks callbacks;
    callbacks.onConnectionChanged = [this](bool connected) { m_gate.setRtcConnected(connected); };
    callbacks.onInput = [this](const QString& kind, const Json& event) { return m_input.inputEvent(kind, event); };
    callbacks.onLog = [this](const QString& line) { addHistory(QStringLiteral("WebRTC: ") + line, level::info); };
    callbacks.spawn = [this](QCoro::Task<> task) { m_background.spawn(std::move(task)); };
    return callbacks;
}

PowerHooks RemoteAgent::powerHooks()
{
    PowerHooks hooks;
    hooks.showBannerNotice = [this](const QString& text) { m_gate.showBannerNotice(text); };
    hooks.haltWatchdogAndKillWatched = [this] { return m_watchdog.killWatched(); };
    return hooks;
}

DeviceHooks RemoteAgent::deviceHooks()
{
    DeviceHooks hooks;
    hooks.post = [this](const QString& path, const Json& body) { return m_api.post(path, body); };
    hooks.isConnectivityError = [](const std::exception& error) { return isConnectivityError(error); };
    hooks.refreshLocalIp = [this]() -> QCoro::Task<> {
        m_currentIp = localIp();
        co_return;
    };
    hooks.internetOnline = [this] { return m_api.internetOnline(); };
    hooks.setInternetOnline = [this](bool online) { m_api.setInternetOnline(online); };
    hooks.closeRelay = [this] { return m_relay.closeSocket(); };
    hooks.spawn = [this](QCoro::Task<> task) { m_background.spawn(std::move(task)); };
    return hooks;
}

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
    m_background.waitIdle(std::chrono::seconds(10));
}

const AgentConfig& RemoteAgent::reloadConfig()
{
    m_config = AgentConfig::load();
    return *m_config;
}

const AgentConfig& RemoteAgent::ensureConfig()
{
    return m_config ? *m_config : reloadConfig();
}

void RemoteAgent::addHistory(const QString& message, const QString& entryLevel)
{
    m_history.add(message, entryLevel);
    notify();
}

void RemoteAgent::clearHistory()
{
    m_history.clear();
    notify();
}

void RemoteAgent::saveAndReload(const ConfigUpdates& updates)
{
    AgentConfig::savePairing(updates);
    reloadConfig();
}

void RemoteAgent::setCodeRequired(bool on)
{
    if (!m_config)
        return;
    saveAndReload({{QString::fromLatin1(configkey::codeRequired), on ? "1" : "0"}});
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
    const QString modeText =
        mode.trimmed().toLower() == u"internal" ? QStringLiteral("internal") : QStringLiteral("external");
    const QString url = normalizeApiUrl(internalUrl.trimmed().isEmpty() ? current.internalApiUrl : internalUrl);
    saveAndReload({{QString::fromLatin1(configkey::remoteMode), modeText.toStdString()},
                   {QString::fromLatin1(configkey::internalApiUrl), url.toStdString()}});
    // The relay reconnects by itself, to the server of the new mode.
    m_background.spawn(m_relay.closeSocket());
    addHistory(lumivo::tr("원격 설정 저장: 모드={0}, 내부서버={1}", m_config->remoteMode, m_config->internalApiUrl),
               level::ok);
    notify();
}

void RemoteAgent::setLanguage(AppLang lang)
{
    ensureConfig();
    saveAndReload({{QString::fromLatin1(configkey::lang), langCode(lang).toStdString()}});
    I18n::instance().setLang(lang);
    notify();
}

void RemoteAgent::openHomeWindow()
{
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
    if (!m_homeWindowOpen && !m_settingsOpen)
        return;
    m_homeWindowOpen = false;
    m_settingsOpen = false;
    notify();
}

} // namespace lumivo
