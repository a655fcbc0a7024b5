// Pairing pushed by a controller on the LAN: it hands over the identity the server gave it.
#include "base/background_tasks.h"
#include "l10n/tr.h"
#include "lan/local_api.h"
#include "network/network_identity.h"
#include "platform/platform.h"
#include "server/pairing_record.h"

#include <QSysInfo>
#include <QUrl>

#include <vector>

namespace lumivo {
namespace {

bool isUrlWithScheme(const QString& text, const QStringList& schemes)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() && schemes.contains(url.scheme());
}

// The first member a pairing record would save that holds no usable value, by its name; none when
// every value is usable. A blank URL keeps its meaning (the default server, the derived relay, no
// update checks, no internal server).
std::optional<QString> unusableMember(const Json& body)
{
    struct UrlField {
        std::vector<const char*> names; // the accepted names, preferred first
        QStringList schemes;
    };
    const QStringList web{QStringLiteral("http"), QStringLiteral("https")};
    const UrlField urls[] = {
        {{"apiUrl"}, web},
        {{"relayWsUrl", "wsUrl"}, {QStringLiteral("ws"), QStringLiteral("wss")}},
        {{"internalServerUrl", "internalApiUrl"}, web},
        {{"updateManifestUrl", "update_manifest_url"}, web},
    };
    for (const UrlField& field : urls) {
        for (const char* name : field.names) {
            const auto it = body.find(name);
            if (it == body.end() || it->is_null())
                continue;
            const QString text = jsonText(*it).trimmed();
            if (!text.isEmpty() && (!it->is_string() || !isUrlWithScheme(text, field.schemes)))
                return QString::fromLatin1(name);
            break; // the first present name is the one saved
        }
    }
    bool ok = false;
    if (const auto port = firstPresent(body, {"port"})) {
        const int value = jsonText(*port).trimmed().toInt(&ok);
        if (!ok || value < 1 || value > 65535)
            return QStringLiteral("port");
    }
    if (const auto poll = firstPresent(body, {"pollInterval"})) {
        const qint64 seconds = jsonText(*poll).trimmed().toLongLong(&ok);
        if (!ok || seconds < 1)
            return QStringLiteral("pollInterval");
    }
    if (const auto bind = firstPresent(body, {"bind"}); bind && !isAddressLiteral(jsonText(*bind).trimmed()))
        return QStringLiteral("bind");
    return std::nullopt;
}

// The media type of the request's body, lower-cased, without its parameters.
QByteArray mediaType(const HttpRequest& request)
{
    return request.header("content-type").split(';').first().trimmed().toLower();
}

} // namespace

bool LocalApi::pairingAllowedFrom(const HttpRequest& request, HttpResponse& response) const
{
    const AgentConfig* config = m_agent.config();
    if (config && !config->token.isEmpty())
        return true; // re-pairing needs the current token: the route checks it
    // An unpaired agent takes no pairing from a web page: a page on any origin (the kiosk's own
    // browser included) could otherwise hand it a server and token of its choosing. Browsers always
    // name the page's origin; tools and controllers send none.
    if (request.headers.contains("origin")) {
        const QString origin = QString::fromUtf8(request.header("origin")).trimmed();
        if (!config || !config->pairOrigins.contains(origin, Qt::CaseInsensitive)) {
            response.sendJson(403, {{"ok", false}, {"error", "origin not allowed"}});
            return false;
        }
    }
    // A JSON body: a browser sends one cross-origin only after a preflight, which grants nothing.
    if (mediaType(request) != "application/json") {
        response.sendJson(415, {{"ok", false}, {"error", "content type must be application/json"}});
        return false;
    }
    return true;
}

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
    // One unusable value refuses the whole record: a bad bind address would keep the LAN API from
    // ever starting again.
    if (const std::optional<QString> member = unusableMember(body)) {
        response.sendJson(400, {{"ok", false}, {"error", toJson(QStringLiteral("invalid ") + *member)}});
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
    ConfigUpdates own{
        {key(configkey::venueName), toJson(venue)},
        {key(configkey::remoteMode), toJson(mode)},
    };
    // The built-in example address is not written: it would become a configured internal server.
    const std::optional<Json> internalUrl = firstPresent(body, {"internalServerUrl", "internalApiUrl"});
    if (internalUrl || config.internalApiUrlSet)
        own.emplace_back(key(configkey::internalApiUrl), internalUrl.value_or(toJson(config.internalApiUrl)));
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
