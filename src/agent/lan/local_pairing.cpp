// Pairing pushed by a controller on the LAN: it hands over the identity the server gave it.
#include "base/background_tasks.h"
#include "l10n/tr.h"
#include "lan/local_api.h"
#include "network/network_identity.h"
#include "platform/platform.h"

#include <QSysInfo>

namespace lumivo {
namespace {

// The first alias present and not null, as text.
std::optional<Json> firstOf(const Json& body, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const auto it = body.find(key);
        if (it != body.end() && !it->is_null())
            return *it;
    }
    return std::nullopt;
}

QString textOf(const Json& body, std::initializer_list<const char*> keys)
{
    const std::optional<Json> value = firstOf(body, keys);
    return value ? jsonText(*value) : QString();
}

} // namespace

QCoro::Task<> LocalApi::pair(const HttpRequest&, const Json& body, HttpResponse& response)
{
    const AgentConfig config = m_agent.ensureConfig();
    const QString host = QSysInfo::machineHostName();
    if (!config.token.isEmpty() && !tokensEqual(config.token, memberText(body, "existingToken"))) {
        response.sendJson(409, {{"ok", false}, {"error", "already paired"}, {"host", toJson(host)}});
        co_return;
    }
    const QString deviceId = textOf(body, {"deviceId"}).trimmed();
    const QString token = textOf(body, {"token"}).trimmed();
    const QString installCode = textOf(body, {"installCode", "install_code"}).trimmed().toUpper();
    const QString venue = textOf(body, {"venueName", "venue_name"}).trimmed();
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
        return firstOf(body, keys).value_or(std::move(fallback));
    };
    const QString mode = jsonText(value({"remoteMode"}, toJson(config.remoteMode))).toLower() == u"internal"
                             ? QStringLiteral("internal")
                             : QStringLiteral("external");
    AgentConfig::savePairing(configFolder(), {
        {key(configkey::apiUrl), value({"apiUrl"}, toJson(config.apiUrl))},
        {key(configkey::relayWsUrl), value({"relayWsUrl", "wsUrl"}, toJson(config.relayWsUrlSetting))},
        {key(configkey::deviceId), toJson(deviceId)},
        {key(configkey::token), toJson(token)},
        {key(configkey::installCode), toJson(installCode)},
        {key(configkey::venueName), toJson(venue)},
        {key(configkey::remoteMode), toJson(mode)},
        {key(configkey::internalApiUrl), value({"internalServerUrl", "internalApiUrl"}, toJson(config.internalApiUrl))},
        {key(configkey::pollInterval), value({"pollInterval"}, static_cast<qint64>(config.pollInterval.count()))},
        {key(configkey::commandEnabled), value({"commandEnabled"}, "1")},
        {key(configkey::relayEnabled), value({"relayEnabled"}, "1")},
        {key(configkey::consentRequired), value({"consentRequired"}, config.consentRequired ? "1" : "0")},
        {key(configkey::updateManifestUrl),
         value({"updateManifestUrl", "update_manifest_url"}, toJson(config.updateManifestUrl))},
        {key(configkey::port), value({"port"}, config.port)},
        {key(configkey::bind), value({"bind"}, toJson(config.bindText))},
    });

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
