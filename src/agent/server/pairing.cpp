/*
 * Pairs this machine with the server by install code. It posts the code with the device's identity
 * and addresses to a newer endpoint, and falls back to an older one when the first is not found.
 * It then saves the device id and token from the answer, together with the other settings, through
 * pairingUpdates. Finally it records a notice and restarts the agent through the injected
 * callbacks. Only a not-found answer moves on to the next endpoint: any other server error ends
 * pairing as a PairingError carrying its status.
 */
#include "server/pairing.h"

#include "l10n/tr.h"
#include "network/network_identity.h"
#include "platform/platform.h"
#include "base/agent_version.h"
#include "server/api_client.h"
#include "server/pairing_record.h"

#include <QSysInfo>

namespace lumivo {
namespace {

// A missing endpoint shows either as status 404 or as one of two not-found messages, compared
// case-insensitively, so a server that reports the miss only in its text still falls through to
// the next endpoint.
bool isNotFound(const AgentApiException& error)
{
    const QString message = error.message().toLower();
    return error.statusCode() == 404 || message == u"not found" || message == u"api not found";
}

} // namespace

QCoro::Task<> Pairing::pairWithInstallCode(const QString& enteredCode, const QString& enteredName)
{
    // Trimming and uppercasing make " ab12 " and "AB12" the same code. A blank code fails before
    // any configuration or network work.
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
        // The body is rebuilt for each endpoint, with a fresh address and MAC lookup.
        const std::optional<QString> ip = localIp();
        const std::optional<QString> mac = co_await macAddress();
        Json body = Json::object();
        body["installCode"] = toJson(code);
        body["deviceId"] = toJson(config.deviceId);
        body["deviceName"] = toJson(sentName);
        // A rename is requested only when a name was typed and it differs from the stored device
        // name, or from the last device name when none is stored. An empty entry sends the host
        // name without a rename.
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
            // Success clears the remembered not-found, so the check after the loop fires only when
            // both endpoints were missing.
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

    // The fields may sit in a nested "pairing" object or at the top level. Each field accepts
    // several key spellings, and the first one present wins.
    const Json& pairing = answer.contains("pairing") && answer["pairing"].is_object() ? answer["pairing"] : answer;
    const QString deviceId = firstPresentText(pairing, {"deviceId", "device_id"}).trimmed();
    const QString token = firstPresentText(pairing, {"token", "agentToken", "agent_token"}).trimmed();
    if (deviceId.isEmpty() || token.isEmpty())
        throw StateError(tr("서버 페어링 응답에 deviceId/token이 없습니다."));

    const QString apiUrl = normalizeApiUrl(firstPresentText(pairing, {"apiUrl"}, config.apiUrl));
    const QString relayUrl = firstPresentText(pairing, {"relayWsUrl", "wsUrl", "relay_ws_url"}).trimmed();
    const QString deviceName = firstPresentText(pairing, {"deviceName", "device_name"}, sentName).trimmed();
    const QString venueName = firstPresentText(pairing, {"venueName", "venue_name"}).trimmed();
    // When the client's effective API URL is the configured internal one, the server's API and
    // relay URLs are not saved, and the stored endpoints stay as they are.
    const bool internal = m_api.effectiveApiUrl(&config) == config.internalApiUrl;

    auto text = [](const char* key) { return QString::fromLatin1(key); };
    ConfigUpdates updates;
    if (!internal) {
        updates.emplace_back(text(configkey::apiUrl), toJson(apiUrl));
        updates.emplace_back(text(configkey::relayWsUrl), toJson(normalizeWsUrl(relayUrl, apiUrl, deviceId)));
    }
    const ConfigUpdates own{
        {text(configkey::deviceName), toJson(deviceName)},
        {text(configkey::lastInstallCode), toJson(code)},
        {text(configkey::lastDeviceName), toJson(deviceName)},
        {text(configkey::venueName), toJson(venueName)},
    };
    for (auto& update : pairingUpdates({deviceId, token, code}, own, pairing, config))
        updates.push_back(std::move(update));
    // Every update is written in one call, before any notice or the restart.
    AgentConfig::savePairing(configFolder(), updates);

    const QString label = deviceName.isEmpty() ? deviceId : deviceName;
    const QString notice = tr("{0} 페어링되었습니다.", label);
    m_agent.addHistory(notice, level::ok);
    m_setNotice(notice);
    m_agent.notify();

    // The restart comes last, and this task completes only once it has finished.
    co_await m_restart();
}

} // namespace lumivo
