#pragma once
// One envelope, one handler: every command from the relay, polling or the LAN API runs here.
#include "base/json.h"
#include "network/network_tools.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include <qcorotask.h>

namespace lumivo {

class AgentContext;
class BackgroundTasks;
class CapturePipeline;
class Clipboard;
class ControlGate;
class FileTransfer;
class Permissions;
class RemoteInput;
class Watchdog;
namespace webrtc {
class SessionSlot;
}

// The remote-control subsystems the commands reach.
struct RemoteServices {
    ControlGate& gate;
    CapturePipeline& capture;
    RemoteInput& input;
    Clipboard& clipboard;
    FileTransfer& files;
    Permissions& permissions;
    webrtc::SessionSlot& rtc;
};

// What the commands ask of the server side, which sits above them.
struct ServerHooks {
    std::function<QCoro::Task<Json>()> healthPayload;
    // One picture to the server's screenshot log. Never fails.
    std::function<QCoro::Task<>()> uploadScreenshot;
};

// What the power sequence needs from the rest of the agent.
struct PowerHooks {
    // Tells the people at the site what is about to happen.
    std::function<void(const QString& text)> showBannerNotice;
    // Stops the watchdog from restarting programs and ends the watched ones.
    std::function<QCoro::Task<>()> haltWatchdogAndKillWatched;
};

class Dispatcher {
public:
    using Handler = std::function<QCoro::Task<Json>(const QString& type, const Json& payload)>;

    Dispatcher(AgentContext& agent, ServerHooks server, BackgroundTasks& background, PowerHooks power,
               RemoteServices remote, Watchdog& watchdog);

    // Runs one command. Fails with the handler's failure; an unknown type fails as unsupported.
    QCoro::Task<Json> executeCommand(const QString& type, const Json& payload);
    // Adds a command owned by a subsystem the dispatcher does not know (exact type, not gated).
    void addCommand(const QString& type, Handler handler) { m_routes.push_back({type, false, false, std::move(handler)}); }

    // The command types it runs, in dispatch order; a prefix is written with a trailing "*".
    QStringList commandTypes() const;
    // Wake-on-LAN and PJLink, with the listening window the console shows.
    NetworkTools& networkTools() { return m_network; }

private:
    struct Route {
        QString type; // exact type, or a prefix when `prefix` is set
        bool prefix;
        bool gated; // screen and input: the site's consent comes first
        Handler handler;
    };

    QCoro::Task<Json> health(const QString& type, const Json& payload);
    QCoro::Task<Json> power(const QString& type, const Json& payload);
    QCoro::Task<Json> wolStatus(const QString& type, const Json& payload);
    QCoro::Task<Json> networkTool(const QString& type, const Json& payload);
    QCoro::Task<Json> screenshot(const QString& type, const Json& payload);
    QCoro::Task<Json> screenshotLog(const QString& type, const Json& payload);
    QCoro::Task<Json> input(const QString& type, const Json& payload);
    QCoro::Task<Json> clipboardGet(const QString& type, const Json& payload);
    QCoro::Task<Json> clipboardSet(const QString& type, const Json& payload);
    QCoro::Task<Json> filesList(const QString& type, const Json& payload);
    QCoro::Task<Json> filesRead(const QString& type, const Json& payload);
    QCoro::Task<Json> filesWrite(const QString& type, const Json& payload);
    QCoro::Task<Json> filesDelete(const QString& type, const Json& payload);
    QCoro::Task<Json> accessibilityPane(const QString& type, const Json& payload);
    QCoro::Task<Json> screenRecordingPane(const QString& type, const Json& payload);
    QCoro::Task<Json> sleepPane(const QString& type, const Json& payload);
    QCoro::Task<Json> watchRestart(const QString& type, const Json& payload);
    // WebRTC signalling (dispatcher_webrtc.cpp).
    QCoro::Task<Json> webrtcOffer(const QString& type, const Json& payload);
    QCoro::Task<Json> webrtcDisplay(const QString& type, const Json& payload);
    QCoro::Task<Json> webrtcBye(const QString& type, const Json& payload);
    QCoro::Task<> runPowerSequence(bool shutdown, int delaySec);

    AgentContext& m_agent;
    ServerHooks m_server;
    BackgroundTasks& m_background;
    PowerHooks m_power;
    RemoteServices m_remote;
    Watchdog& m_watchdog;
    NetworkTools m_network;
    std::vector<Route> m_routes;
};

} // namespace lumivo
