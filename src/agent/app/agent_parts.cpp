#include "app/agent_parts.h"

#include "base/agent_version.h"
#include "network/network_identity.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>

namespace lumivo {

RemoteAgent::Parts::Parts(RemoteAgent& agent, SystemChannel& channel)
    : api(agent),
      updater(agent, updateHttpClients(), updatePublicKey(), [] { QCoreApplication::exit(0); }),
      link(agent),
      watchdogHooks(deviceHooks(agent)),
      watchdog(agent, watchdogHooks),
      gate(agent, [this] { return api.internetOnline(); }),
      capture(agent, channel),
      input(channel, [this](const QString& text) { gate.showBannerNotice(text); }),
      clipboard(gate, input, [&agent](const QString& message) { agent.addHistory(message); }),
      files([&agent](const QString& message, const QString& entryLevel) { agent.addHistory(message, entryLevel); },
            [this](const QString& text) { gate.showBannerNotice(text); }),
      permissions(agent, channel),
      rtc(rtcCallbacks(agent)),
      health(agent, api, link, watchdog, agent.m_startedAt),
      screenshotLog(agent, api, capture),
      remoteServices{gate, capture, input, clipboard, files, permissions, rtc},
      dispatcher(agent, serverHooks(), background, powerHooks(), remoteServices, watchdog),
      poller(agent, api, health, dispatcher),
      relay(agent, api, health, dispatcher, background),
      pairing(agent, api, [&agent](const QString& text) { agent.setNotice(text); }, [&agent] { return agent.restart(); }),
      zeroTouch(agent, [this](const QString& code, const QString& name) { return pairing.pairWithInstallCode(code, name); }),
      localApi(agent, dispatcher, health, background, remoteServices, [&agent] { return agent.restart(); })
{
    // The server is back for polling: the relay need not sit out the rest of a long retry wait.
    poller.setHeartbeatListener([this] { relay.serverAnswered(); });
}

webrtc::SessionSlot::Callbacks RemoteAgent::Parts::rtcCallbacks(RemoteAgent& agent)
{
    webrtc::SessionSlot::Callbacks callbacks;
    callbacks.onConnectionChanged = [this](bool connected) { gate.setRtcConnected(connected); };
    callbacks.onInput = [this](const QString& kind, const Json& event) { return input.inputEvent(kind, event); };
    callbacks.onLog = [&agent](const QString& line) { agent.addHistory(QStringLiteral("WebRTC: ") + line, level::info); };
    callbacks.spawn = [this](QCoro::Task<> task) { background.spawn(std::move(task)); };
    return callbacks;
}

ServerHooks RemoteAgent::Parts::serverHooks()
{
    return {[this] { return health.healthPayload(); }, [this] { return screenshotLog.upload(); }};
}

PowerHooks RemoteAgent::Parts::powerHooks()
{
    PowerHooks hooks;
    hooks.showBannerNotice = [this](const QString& text) { gate.showBannerNotice(text); };
    hooks.haltWatchdogAndKillWatched = [this] { return watchdog.killWatched(); };
    return hooks;
}

DeviceHooks RemoteAgent::Parts::deviceHooks(RemoteAgent& agent)
{
    DeviceHooks hooks;
    hooks.post = [this](const QString& path, const Json& body) { return api.post(path, body); };
    hooks.isConnectivityError = [](const std::exception& error) { return isConnectivityError(error); };
    hooks.refreshLocalIp = [&agent]() -> QCoro::Task<> {
        agent.m_currentIp = localIp();
        co_return;
    };
    hooks.internetOnline = [this] { return api.internetOnline(); };
    hooks.setInternetOnline = [this](bool online) { api.setInternetOnline(online); };
    hooks.closeRelay = [this] { return relay.closeSocket(); };
    hooks.spawn = [this](QCoro::Task<> task) { background.spawn(std::move(task)); };
    return hooks;
}

update::HttpClients RemoteAgent::Parts::updateHttpClients()
{
    return {[this] { return api.httpClient(); },
            [this](const AgentConfig& config, QNetworkReply* reply) { api.applyTlsPolicy(config, reply); }};
}

} // namespace lumivo
