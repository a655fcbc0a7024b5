// Pairing pushed by a controller on the LAN: it hands over the identity the server gave it.
#include "base/background_tasks.h"
#include "l10n/tr.h"
#include "lan/local_api.h"
#include "network/network_identity.h"
#include "platform/platform.h"
#include "server/pairing_record.h"

#include <QSysInfo>

namespace lumivo {

QCoro::Task<> LocalApi::pair(const HttpRequest&, const Json& body, HttpResponse& response)
{
    const AgentConfig config = m_agent.ensureConfig();
    const QString host = QSysInfo::machineHostName();
    if (!config.token.isEmpty() && !tokensEqual(config.token, memberText(body, "existingToken"))) {
        response.sendJson(409, {{"ok", false}, {"error", "already paired"}, {"host", toJson(host)}});
        co_return;
    }
    const QString deviceId = memberText(body, "deviceId").trimmed();
    const QString token = memberText(body, "token").trimmed();
    const QString installCode = firstPresentText(body, {"installCode", "install_code"}).trimmed().toUpper();
    const QString venue = firstPresentText(body, {"venueName", "venue_name"}).trimmed();
    if (deviceId.isEmpty() || token.isEmpty()) {
        response.sendJson(400, {{"ok", false}, {"error", "deviceId/token required"}});
        co_return;
    }
    if (installCode.isEmpty()) {
        response.sendJson(400, {{"ok", false}, {"error", "installCode required"}});
        co_return;
    }

    auto key = [](const char* name) { return QString::fromLatin1(name); };
    auto value = [&body](std::initializer_list<const char*> keys, Json fallback) {
        return firstPresent(body, keys).value_or(std::move(fallback));
    };
    const QString mode = jsonText(value({"remoteMode"}, toJson(config.remoteMode))).toLower() == u"internal"
                             ? QStringLiteral("internal")
                             : QStringLiteral("external");
    ConfigUpdates updates{
        {key(configkey::apiUrl), value({"apiUrl"}, toJson(config.apiUrl))},
        {key(configkey::relayWsUrl), value({"relayWsUrl", "wsUrl"}, toJson(config.relayWsUrlSetting))},
    };
    const ConfigUpdates own{
        {key(configkey::venueName), toJson(venue)},
        {key(configkey::remoteMode), toJson(mode)},
        {key(configkey::internalApiUrl), value({"internalServerUrl", "internalApiUrl"}, toJson(config.internalApiUrl))},
    };
    for (auto& update : pairingUpdates({deviceId, token, installCode}, own, body, config))
        updates.push_back(std::move(update));
    AgentConfig::savePairing(configFolder(), updates);

    const std::optional<QString> mac = co_await macAddress();
    Json answer = Json::object();
    answer["ok"] = true;
    answer["message"] = toJson(tr("페어링 완료"));
    answer["host"] = toJson(host);
    answer["deviceId"] = toJson(deviceId);
    answer["installCode"] = toJson(installCode);
    answer["venueName"] = toJson(venue);
    answer["localIp"] = toJson(localIp());
    answer["mac"] = toJson(mac);
    answer["macAddress"] = toJson(mac);
    answer["restart"] = true;
    response.sendJson(200, answer);

    m_agent.addHistory(tr("로컬 /pair 완료: {0}", deviceId), level::ok);
    m_background.spawn(m_restart());
}

} // namespace lumivo
