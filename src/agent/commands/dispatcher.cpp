#include "commands/dispatcher.h"

#include "base/agent_context.h"
#include "base/background_tasks.h"
#include "base/clock.h"
#include "base/delays.h"
#include "base/errors.h"
#include "base/logging.h"
#include "device/permissions.h"
#include "device/watchdog.h"
#include "l10n/tr.h"
#include "network/network_identity.h"
#include "platform/platform.h"
#include "remote/capture_pipeline.h"
#include "remote/clipboard.h"
#include "remote/control_gate.h"
#include "remote/file_transfer.h"
#include "remote/remote_input.h"

#include <algorithm>
#include <cmath>

namespace lumivo {
namespace {

// A shutdown may be put off by a day at most.
constexpr int kLongestPowerDelaySec = 24 * 3600;

} // namespace

Dispatcher::Dispatcher(AgentContext& agent, ServerHooks server, BackgroundTasks& background, PowerHooks power,
                       RemoteServices remote, Watchdog& watchdog)
    : m_agent(agent), m_server(std::move(server)), m_background(background), m_power(std::move(power)), m_remote(remote),
      m_watchdog(watchdog), m_network(agent, background)
{
    auto bind = [this](QCoro::Task<Json> (Dispatcher::*member)(const QString&, const Json&)) -> Handler {
        return [this, member](const QString& type, const Json& payload) { return (this->*member)(type, payload); };
    };
    // The command table, in dispatch order. A type that is not listed fails as unsupported.
    const bool exact = false, prefix = true, gated = true, open = false;
    m_routes = {
        {QStringLiteral("health"), exact, open, bind(&Dispatcher::health)},
        {QStringLiteral("screenshot_log"), exact, open, bind(&Dispatcher::screenshotLog)},
        {QStringLiteral("screenshot"), exact, gated, bind(&Dispatcher::screenshot)},
        // The offer gates itself: only a new controller is asked.
        {QStringLiteral("webrtc.offer"), exact, open, bind(&Dispatcher::webrtcOffer)},
        {QStringLiteral("webrtc.display"), exact, open, bind(&Dispatcher::webrtcDisplay)},
        {QStringLiteral("webrtc.bye"), exact, open, bind(&Dispatcher::webrtcBye)},
        {QStringLiteral("shutdown"), exact, open, bind(&Dispatcher::power)},
        {QStringLiteral("reboot"), exact, open, bind(&Dispatcher::power)},
        {QStringLiteral("wol_relay"), exact, open, bind(&Dispatcher::networkTool)},
        {QStringLiteral("wol_status"), exact, open, bind(&Dispatcher::wolStatus)},
        {QStringLiteral("watch_restart"), exact, open, bind(&Dispatcher::watchRestart)},
        {QStringLiteral("wol_setup"), exact, open, bind(&Dispatcher::networkTool)},
        {QStringLiteral("wol_probe"), exact, open, bind(&Dispatcher::networkTool)},
        {QStringLiteral("pjlink"), exact, open, bind(&Dispatcher::networkTool)},
        {QStringLiteral("pjlink_scan"), exact, open, bind(&Dispatcher::networkTool)},
        {QStringLiteral("permissions.accessibility.open"), exact, open, bind(&Dispatcher::accessibilityPane)},
        {QStringLiteral("permissions.screenRecording.open"), exact, open, bind(&Dispatcher::screenRecordingPane)},
        {QStringLiteral("settings.sleep.open"), exact, open, bind(&Dispatcher::sleepPane)},
        {QStringLiteral("files.list"), exact, open, bind(&Dispatcher::filesList)},
        {QStringLiteral("files.read"), exact, open, bind(&Dispatcher::filesRead)},
        {QStringLiteral("files.write"), exact, open, bind(&Dispatcher::filesWrite)},
        {QStringLiteral("files.delete"), exact, open, bind(&Dispatcher::filesDelete)},
        {QStringLiteral("clipboard.get"), exact, open, bind(&Dispatcher::clipboardGet)},
        {QStringLiteral("clipboard.set"), exact, open, bind(&Dispatcher::clipboardSet)},
        {QStringLiteral("input."), prefix, gated, bind(&Dispatcher::input)},
    };
}

QStringList Dispatcher::commandTypes() const
{
    QStringList types;
    for (const Route& route : m_routes)
        types << (route.prefix ? route.type + u'*' : route.type);
    return types;
}

QCoro::Task<Json> Dispatcher::executeCommand(const QString& type, const Json& payload)
{
    const Json args = payload.is_object() ? payload : Json::object();
    const auto route = std::find_if(m_routes.begin(), m_routes.end(), [&type](const Route& r) {
        return r.prefix ? type.startsWith(r.type) : type == r.type;
    });
    if (route == m_routes.end())
        throw UnsupportedError(QStringLiteral("unsupported command: ") + type);
    if (route->gated)
        co_await m_remote.gate.gateControl(requesterName(args), QStringLiteral("relay/poll: ") + type);
    co_return co_await route->handler(type, args);
}

QCoro::Task<Json> Dispatcher::health(const QString&, const Json&) { co_return co_await m_server.healthPayload(); }

QCoro::Task<Json> Dispatcher::screenshot(const QString&, const Json& payload)
{
    const std::optional<bool> locked = co_await m_remote.capture.wakeScreen();
    const int display = payload.contains("display") ? readDisplay(payload["display"]) : 1;
    const double scale = payload.contains("scale") ? readScale(payload["scale"]) : kDefaultCaptureScale;
    const Json picture = co_await m_remote.capture.screenshotResult(display, scale);
    Json result = {{"screenLocked", locked ? Json(*locked) : Json()}};
    for (const auto& [key, value] : picture.items())
        result[key] = value;
    co_return result;
}

QCoro::Task<Json> Dispatcher::screenshotLog(const QString&, const Json&)
{
    co_await m_server.uploadScreenshot();
    co_return Json{{"ok", true}};
}

QCoro::Task<Json> Dispatcher::input(const QString& type, const Json& payload)
{
    m_agent.addHistory(tr("입력 명령: {0}", type));
    co_return co_await m_remote.input.inputEvent(type.section(QLatin1Char('.'), -1), payload);
}

QCoro::Task<Json> Dispatcher::clipboardGet(const QString&, const Json& payload)
{
    co_return co_await m_remote.clipboard.clipboardGet(payload);
}

QCoro::Task<Json> Dispatcher::clipboardSet(const QString&, const Json& payload)
{
    co_return co_await m_remote.clipboard.clipboardSet(payload);
}

QCoro::Task<Json> Dispatcher::filesList(const QString&, const Json&)
{
    co_return m_remote.files.filesList();
}

QCoro::Task<Json> Dispatcher::filesRead(const QString&, const Json& payload)
{
    co_return m_remote.files.filesRead(payload);
}

QCoro::Task<Json> Dispatcher::filesWrite(const QString&, const Json& payload)
{
    co_return m_remote.files.filesWrite(payload);
}

QCoro::Task<Json> Dispatcher::filesDelete(const QString&, const Json& payload)
{
    co_return m_remote.files.filesDelete(payload);
}

QCoro::Task<Json> Dispatcher::accessibilityPane(const QString&, const Json&)
{
    co_return co_await m_remote.permissions.openAccessibilitySettings();
}

QCoro::Task<Json> Dispatcher::screenRecordingPane(const QString&, const Json&)
{
    co_return co_await m_remote.permissions.openScreenRecordingSettings();
}

QCoro::Task<Json> Dispatcher::sleepPane(const QString&, const Json&)
{
    co_return co_await m_remote.permissions.openSleepSettings();
}

QCoro::Task<Json> Dispatcher::watchRestart(const QString&, const Json& payload)
{
    co_return co_await m_watchdog.restartWatched(memberText(payload, "name"));
}

QCoro::Task<Json> Dispatcher::wolStatus(const QString&, const Json&)
{
    NetworkIdentity& identity = NetworkIdentity::instance();
    Json result = Json::object();
    result["link_type"] = toJson(co_await identity.linkType());
    result["wol_armed"] = toJson(co_await identity.wolArmed());
    result["fast_startup"] = toJson(identity.fastStartup());
    result["net_adapter"] = toJson(identity.netAdapterName());
    result["chassis"] = toJson(co_await identity.chassisType());
    co_return result;
}

QCoro::Task<Json> Dispatcher::networkTool(const QString& type, const Json& payload)
{
    if (type == u"wol_relay")
        co_return co_await m_network.wolRelay(payload);
    if (type == u"wol_probe")
        co_return co_await m_network.wolProbe(payload);
    if (type == u"wol_setup")
        co_return co_await m_network.wolSetup();
    if (type == u"pjlink")
        co_return co_await m_network.pjlink(payload);
    co_return co_await m_network.pjlinkScan(payload);
}

QCoro::Task<Json> Dispatcher::power(const QString& type, const Json& payload)
{
    const bool shutdown = type == u"shutdown";
    int delaySec = 0;
    if (shutdown) {
        // A delay that cannot be read is refused, never taken as "now": a machine must not go
        // down hours early because a controller sent 1e308, "abc" or a day and a half.
        const auto it = payload.find("delaySec");
        if (it != payload.end() && !it->is_null()) {
            const std::optional<double> seconds = jsonNumber(*it);
            if (!seconds || *seconds < 0 || *seconds > kLongestPowerDelaySec)
                throw ArgumentError(QStringLiteral("delaySec must be a number of seconds from 0 to %1, not %2")
                                        .arg(kLongestPowerDelaySec)
                                        .arg(QString::fromStdString(it->dump()).left(40)));
            delaySec = static_cast<int>(std::lround(*seconds));
        }
    }
    if (m_power.showBannerNotice)
        m_power.showBannerNotice(shutdown ? tr("종료 명령 수신") : tr("재부팅 명령 수신"));
    // The answer goes out first; the sequence runs on by itself.
    m_background.spawn(runPowerSequence(shutdown, delaySec));
    Json result = Json::object();
    result["action"] = shutdown ? "shutdown" : "reboot";
    result["delaySec"] = shutdown ? delaySec : static_cast<int>(delays::rebootDelay.count());
    co_return result;
}

QCoro::Task<> Dispatcher::runPowerSequence(bool shutdown, int delaySec)
{
    if (delaySec > 0)
        co_await sleepFor(std::chrono::seconds(delaySec));
    try {
        if (m_power.haltWatchdogAndKillWatched)
            co_await m_power.haltWatchdogAndKillWatched();
    } catch (...) {
        // Ending the programs is best effort: the machine goes down anyway.
        qCWarning(lcCommands).noquote() << "ending the watched programs failed:"
                                        << failureText(std::current_exception());
    }
    co_await sleepFor(delays::powerCommandGrace);
    platform().startPower(shutdown ? PowerAction::Shutdown : PowerAction::Reboot);
}

} // namespace lumivo
