/*
 * Keeps a paired agent in touch with its server over HTTP. A poll posts a heartbeat, applies any
 * consent policy in the answer, then fetches the next command, runs it through the dispatcher and
 * posts the result. Each activity has a busy flag held by InFlight: a tick is skipped while the
 * previous call still waits for the server. The poll's flag is released once the next command has
 * arrived, so later ticks can poll while that command runs. Schedules are refreshed separately and
 * kept in memory for display.
 */
#include "server/polling.h"
#include "platform/platform.h"

#include "base/clock.h"
#include "base/logging.h"

#include "l10n/tr.h"
#include "network/network_identity.h"
#include "base/agent_version.h"
#include "server/api_client.h"
#include "commands/dispatcher.h"
#include "commands/plain_failure.h"
#include "server/health_report.h"

#include <QSysInfo>

namespace lumivo {

QCoro::Task<Json> Poller::heartbeatPayload()
{
    const AgentConfig config = m_agent.ensureConfig();
    // One interface snapshot for the address and its hardware address.
    const QList<NetInterface> interfaces = listInterfaces();
    const std::optional<QString> mac = co_await macAddress(interfaces);
    Json body = Json::object();
    body["deviceId"] = toJson(config.deviceId);
    body["token"] = toJson(config.token);
    body["installCode"] = toJson(config.installCode);
    body["venueName"] = toJson(config.venueName);
    body["deviceName"] = toJson(config.deviceName.isEmpty() ? config.lastDeviceName : config.deviceName);
    body["host"] = toJson(QSysInfo::machineHostName());
    body["localIp"] = toJson(localIp(interfaces));
    body["mac"] = toJson(mac);
    body["macAddress"] = toJson(mac);
    body["port"] = config.port;
    body["agentVersion"] = toJson(agentVersion());
    body["consentRequired"] = config.consentRequired;
    // With consent required the mode is "general"; without it, "venue".
    body["mode"] = config.consentRequired ? "general" : "venue";
    // The health payload is awaited on every call, so each heartbeat carries a fresh report.
    body["capabilities"] = co_await m_health.healthPayload();
    co_return body;
}

QCoro::Task<> Poller::pollCommand()
{
    const AgentConfig* current = m_agent.config();
    // Without a configuration or a pairing nothing is sent and no busy flag is set.
    if (!current || !current->paired())
        co_return;
    if (m_pollInFlight) {
        noteSkipped("poll");
        co_return;
    }
    InFlight inFlight(m_pollInFlight);
    // A copy keeps the id and token used for the result post fixed, even if the configuration is
    // reloaded while awaiting.
    const AgentConfig config = *current;
    // The start time is taken before the request, so noteOffline learns when the failed attempt
    // began.
    const qint64 startedMs = AgentClock::instance().monotonicMs();
    try {
        co_await pollOnce(config, inFlight);
    } catch (const std::exception& error) {
        // Network failures only mark the API offline, with no history entry. Any other error
        // becomes the last error and is logged.
        if (isConnectivityError(error)) {
            m_api.noteOffline(startedMs);
        } else {
            m_agent.setLastError(errorText(error));
            m_agent.addHistory(tr("명령 polling 오류: {0}", errorText(error)), level::error);
            m_agent.notify();
        }
    }
}

void Poller::noteSkipped(const char* what)
{
    if (m_skipNoted)
        return;
    // The flag is cleared only in pollOnce, once a next command has arrived. A skipped schedules
    // refresh therefore also stays quiet until a poll gets through.
    m_skipNoted = true;
    qCInfo(lcServer) << what << "skipped: the previous one still waits for the server";
}

QCoro::Task<> Poller::pollOnce(const AgentConfig& config, InFlight& inFlight)
{
    const Json heartbeatAnswer = co_await m_api.post(QStringLiteral("/agent/heartbeat"), co_await heartbeatPayload());
    // The listener runs only when the heartbeat post returned without throwing.
    if (m_onHeartbeat)
        m_onHeartbeat();
    co_await applyServerConsentPolicy(heartbeatAnswer);

    // The payload is built again, so the command request carries its own snapshot rather than the
    // heartbeat's.
    const Json next = co_await m_api.post(QStringLiteral("/agent/commands/next"), co_await heartbeatPayload());
    // The server has answered: the next tick may poll while this command runs.
    inFlight.release();
    m_skipNoted = false;
    const auto command = next.find("command");
    if (command != next.end() && command->is_object()) {
        const QString type = memberText(*command, "type");
        const Json idValue = command->value("id", Json());
        // A missing or null id still produces a result path, with "null" in its place.
        const QString id = idValue.is_null() ? QStringLiteral("null") : jsonText(idValue);
        m_agent.addHistory(tr("API 명령 수신: {0}", type));

        Json result = Json::object();
        bool ok = true;
        try {
            result = co_await m_dispatcher.executeCommand(type, memberObject(*command, "payload"));
        } catch (const std::exception& error) {
            ok = false;
            // A failed command still posts a result with ok set to false, so the server gets an
            // answer either way.
            result = withFailure(Json::object(), error);
        }
        Json body = Json::object();
        body["deviceId"] = toJson(config.deviceId);
        body["token"] = toJson(config.token);
        body["ok"] = ok;
        body["result"] = std::move(result);
        co_await m_api.post(QStringLiteral("/agent/commands/") + id + QStringLiteral("/result"), body);
        if (ok)
            m_agent.addHistory(tr("API 명령 완료: {0}", type), level::ok);
        else
            m_agent.addHistory(tr("API 명령 실패: {0}", type), level::error);
    }
    // This is reached only when every post succeeded: any throw skips it.
    m_api.noteOnline();
}

QCoro::Task<> Poller::applyServerConsentPolicy(const Json& answer)
{
    const auto it = answer.find("consentRequired");
    if (it == answer.end() || it->is_null())
        co_return;
    // Only the text "1" or a boolean true counts as required; for example "0" or false do not.
    const bool required = jsonText(*it) == u"1" || (it->is_boolean() && it->get<bool>());
    const AgentConfig* config = m_agent.config();
    // A consent chosen locally wins over the server. An unchanged value writes nothing.
    if (!config || config->consentSet || required == config->consentRequired)
        co_return;
    AgentConfig::savePairing(configFolder(), {{QString::fromLatin1(configkey::consentRequired), required ? "1" : "0"}});
    // The reload makes config() reflect the value just saved.
    m_agent.reloadConfig();
    m_agent.addHistory(required ? tr("서버 정책 적용: 원격 승인 필요") : tr("서버 정책 적용: 무인 전시장(자동 허용)"));
    m_agent.notify();
}

QCoro::Task<> Poller::refreshSchedules()
{
    const AgentConfig* current = m_agent.config();
    if (!current || !current->paired())
        co_return;
    if (m_schedulesInFlight) {
        noteSkipped("schedules refresh");
        co_return;
    }
    InFlight inFlight(m_schedulesInFlight);
    Json body = Json::object();
    body["deviceId"] = toJson(current->deviceId);
    body["token"] = toJson(current->token);
    try {
        const Json answer = co_await m_api.post(QStringLiteral("/agent/schedules"), body);
        QList<Json> schedules;
        const auto list = answer.find("schedules");
        // A missing or non-array member gives an empty list, which still replaces the previous
        // schedules. Non-object items are dropped.
        if (list != answer.end() && list->is_array()) {
            for (const Json& item : *list) {
                if (item.is_object())
                    schedules.append(item);
            }
        }
        m_schedules = std::move(schedules);
        m_scheduleVenueName = memberText(answer, "venueName");
        m_agent.notify();
    } catch (const std::exception&) {
        // Schedules are only shown: keep the previous ones until the next refresh succeeds.
    }
}

} // namespace lumivo
