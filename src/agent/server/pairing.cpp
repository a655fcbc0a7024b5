#include "server/pairing.h"

#include "l10n/tr.h"
#include "network/network_identity.h"
#include "platform/platform.h"
#include "base/agent_version.h"
#include "server/api_client.h"

#include <QSysInfo>

namespace lumivo {
namespace {

// The first present alias of the answer, as text.
std::optional<QString> firstAlias(const Json& answer, std::initializer_list<const char*> aliases)
{
    for (const char* key : aliases) {
        const auto it = answer.find(key);
        if (it != answer.end() && !it->is_null())
            return jsonText(*it);
    }
    return std::nullopt;
}

bool isNotFound(const AgentApiException& error)
{
    const QString message = error.message().toLower();
    return error.statusCode() == 404 || message == u"not found" || message == u"api not found";
}

} // namespace

QCoro::Task<> Pairing::pairWithInstallCode(const QString& enteredCode, const QString& enteredName)
{
    const QString code = enteredCode.trimmed().toUpper();
    if (code.isEmpty())
        throw StateError(tr("설치코드를 입력하세요."));

    const AgentConfig config = m_agent.ensureConfig();
    const QString host = QSysInfo::machineHostName();
    const QString name = enteredName.trimmed();
    const QString currentName = (config.deviceName.isEmpty() ? config.lastDeviceName : config.deviceName).trimmed();
    const QString sentName = name.isEmpty() ? host : name;

    Json answer;
    std::optional<AgentApiException> lastNotFound;
    for (const char* endpoint : {"/agent/pair-by-install-code", "/pair"}) {
        const std::optional<QString> ip = localIp();
        const std::optional<QString> mac = co_await macAddress();
        Json body = Json::object();
        body["installCode"] = toJson(code);
        body["deviceId"] = toJson(config.deviceId);
        body["deviceName"] = toJson(sentName);
        body["renameDevice"] = !name.isEmpty() && name != currentName;
        body["host"] = toJson(host);
        body["localIp"] = toJson(ip);
        body["mac"] = toJson(mac);
        body["macAddress"] = toJson(mac);
        body["platform"] = toJson(platform().osName());
        body["port"] = config.port;
        body["agentVersion"] = toJson(agentVersion());
        try {
            answer = co_await m_api.postWithConfig(config, QString::fromLatin1(endpoint), body);
            lastNotFound.reset();
            break;
        } catch (const AgentApiException& error) {
            if (!isNotFound(error))
                throw PairingError(error.statusCode(), error.message());
            lastNotFound = error;
        }
    }
    if (lastNotFound) {
        const QString message =
            lastNotFound->message().isEmpty() ? QStringLiteral("no response") : lastNotFound->message();
        throw StateError(
            tr("설치코드 페어링 API를 찾지 못했습니다. 서버가 /agent/pair-by-install-code 또는 /pair 중 하나를 "
               "제공해야 합니다. (HTTP {0}: {1})",
               lastNotFound->statusCode(), message));
    }

    const Json& pairing = answer.contains("pairing") && answer["pairing"].is_object() ? answer["pairing"] : answer;
    const QString deviceId = firstAlias(pairing, {"deviceId", "device_id"}).value_or(QString()).trimmed();
    const QString token = firstAlias(pairing, {"token", "agentToken", "agent_token"}).value_or(QString()).trimmed();
    if (deviceId.isEmpty() || token.isEmpty())
        throw StateError(tr("서버 페어링 응답에 deviceId/token이 없습니다."));

    const QString apiUrl = normalizeApiUrl(firstAlias(pairing, {"apiUrl"}).value_or(config.apiUrl));
    const QString relayUrl = firstAlias(pairing, {"relayWsUrl", "wsUrl", "relay_ws_url"}).value_or(QString()).trimmed();
    const QString deviceName = firstAlias(pairing, {"deviceName", "device_name"}).value_or(sentName).trimmed();
    const QString venueName = firstAlias(pairing, {"venueName", "venue_name"}).value_or(QString()).trimmed();
    const bool internal = m_api.effectiveApiUrl(&config) == config.internalApiUrl;

    auto text = [](const char* key) { return QString::fromLatin1(key); };
    ConfigUpdates updates;
    if (!internal) {
        updates.emplace_back(text(configkey::apiUrl), toJson(apiUrl));
        updates.emplace_back(text(configkey::relayWsUrl), toJson(normalizeWsUrl(relayUrl, apiUrl, deviceId)));
    }
    updates.emplace_back(text(configkey::deviceId), toJson(deviceId));
    updates.emplace_back(text(configkey::token), toJson(token));
    updates.emplace_back(text(configkey::installCode), toJson(code));
    updates.emplace_back(text(configkey::deviceName), toJson(deviceName));
    updates.emplace_back(text(configkey::lastInstallCode), toJson(code));
    updates.emplace_back(text(configkey::lastDeviceName), toJson(deviceName));
    updates.emplace_back(text(configkey::venueName), toJson(venueName));
    auto value = [&pairing](const char* key, Json fallback) {
        const auto it = pairing.find(key);
        return it != pairing.end() && !it->is_null() ? *it : fallback;
    };
    auto aliasValue = [&pairing](std::initializer_list<const char*> keys, Json fallback) {
        for (const char* key : keys) {
            const auto it = pairing.find(key);
            if (it != pairing.end() && !it->is_null())
                return *it;
        }
        return fallback;
    };
    updates.emplace_back(text(configkey::pollInterval),
                         value("pollInterval", static_cast<qint64>(config.pollInterval.count())));
    updates.emplace_back(text(configkey::commandEnabled), value("commandEnabled", "1"));
    updates.emplace_back(text(configkey::relayEnabled), value("relayEnabled", "1"));
    updates.emplace_back(text(configkey::consentRequired),
                         value("consentRequired", config.consentRequired ? "1" : "0"));
    updates.emplace_back(text(configkey::updateManifestUrl),
                         aliasValue({"updateManifestUrl", "update_manifest_url"}, toJson(config.updateManifestUrl)));
    updates.emplace_back(text(configkey::port), value("port", config.port));
    updates.emplace_back(text(configkey::bind), value("bind", toJson(config.bindText)));
    AgentConfig::savePairing(configFolder(), updates);

    const QString label = deviceName.isEmpty() ? deviceId : deviceName;
    const QString notice = tr("{0} 페어링되었습니다.", label);
    m_agent.addHistory(notice, level::ok);
    m_setNotice(notice);
    m_agent.notify();

    co_await m_restart();
}

} // namespace lumivo
