#include "app/agent_parts.h"

namespace lumivo {


RemoteAgent::Parts::Parts(RemoteAgent& agent, SystemChannel& channel)
    : api(agent),
      link(agent),
      gate(agent, [this] { return api.internetOnline(); }),
      capture(agent, channel),
      input(channel, [this](const QString& text) { gate.showBannerNotice(text); }),
      clipboard(gate, input, [&agent](const QString& message) { agent.addHistory(message); }),
      files([&agent](const QString& message, const QString& entryLevel) { agent.addHistory(message, entryLevel); },
            [this](const QString& text) { gate.showBannerNotice(text); }),
      permissions(agent, channel),
      rtc(rtcCallbacks(agent)),
      health(agent, api, link, agent.m_startedAt),
      screenshotLog(agent, api, capture),
      remoteServices{gate, capture, input, clipboard, files, permissions, rtc},
      dispatcher(agent, serverHooks(), background, powerHooks(agent), remoteServices),
      poller(agent, api, health, dispatcher),
      relay(agent, api, health, dispatcher, background),
      pairing(agent, api, [&agent](const QString& text) { agent.setNotice(text); }, [&agent] { return agent.restart(); }),
      localApi(agent, dispatcher, health, background, remoteServices, [&agent] { return agent.restart(); })
{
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

PowerHooks RemoteAgent::Parts::powerHooks(RemoteAgent& agent)
{
    PowerHooks hooks;
    hooks.showBannerNotice = [this](const QString& text) { gate.showBannerNotice(text); };
    hooks.haltWatchdogAndKillWatched = [&agent]() -> QCoro::Task<> {
        // No program is watched in this build, so halting is all there is to do.
        agent.m_watchdogHalted = true;
        co_return;
    };
    return hooks;
}

} // namespace lumivo
