// Pairing from the LAN: the management server turns the install code into a device identity,
// which is pushed to the agent's /pair route. The token passes through memory only.
#include "exit_codes.h"
#include "session.h"
#include "verbs.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

namespace lumivoctl {
namespace {

const Json& firstOf(const Json& object, std::initializer_list<const char*> keys)
{
    static const Json none;
    for (const char* key : keys)
        if (object.contains(key) && !object[key].is_null())
            return object[key];
    return none;
}

QString firstText(const Json& object, std::initializer_list<const char*> keys)
{
    const Json& value = firstOf(object, keys);
    if (value.is_null())
        return {};
    return QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump()).trimmed();
}

// Asks the server for the identity that belongs to `request`'s install code: the pairing route,
// then the older one when the first does not exist.
QCoro::Task<Json> askServer(const QString& server, const Json& request, std::chrono::milliseconds timeout)
{
    QNetworkAccessManager network;
    const QString peer = QStringLiteral("the server at ") + server;
    for (const char* route : {"/agent/pair-by-install-code", "/pair"}) {
        QNetworkRequest call(QUrl(server + QLatin1String(route)));
        call.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        const HttpAnswer answer =
            co_await exchange(network, call, "POST", QByteArray::fromStdString(request.dump()), timeout, peer);
        Json body = readJson(answer.body);
        if (answer.status >= 200 && answer.status < 300) {
            if (!body.is_object())
                throw CliError(kBadAnswer, peer + QStringLiteral(" answered with a body that is not a JSON object"));
            co_return body;
        }
        const QString message = body.is_object() ? firstText(body, {"detail", "error", "message"}) : QString();
        if (answer.status == 404 || message.toLower() == u"not found" || message.toLower() == u"api not found")
            continue;
        throw CliError(kAgentError, QStringLiteral("the server refused the install code (HTTP %1): %2")
                                        .arg(answer.status)
                                        .arg(message.isEmpty() ? QStringLiteral("no message") : message));
    }
    throw CliError(kAgentError,
                   peer + QStringLiteral(" offers no pairing route (/agent/pair-by-install-code or /pair)"));
}

} // namespace

QCoro::Task<> runPair(Session& session)
{
    const QString code = session.args().value(QStringLiteral("install-code")).value_or(QString()).trimmed().toUpper();
    if (code.isEmpty())
        usageError(QStringLiteral("pair needs --install-code CODE"));
    QString server = session.args().value(QStringLiteral("server")).value_or(QString()).trimmed();
    while (server.endsWith(u'/'))
        server.chop(1);
    const QUrl serverUrl(server, QUrl::StrictMode);
    if (!serverUrl.isValid() || (serverUrl.scheme() != u"https" && serverUrl.scheme() != u"http") ||
        serverUrl.host().isEmpty())
        usageError(QStringLiteral("pair needs --server with an http(s) URL"));
    const QString name = session.args().value(QStringLiteral("name")).value_or(QString()).trimmed();

    AgentClient& agent = session.agent();
    const Json ping = co_await agent.getJson(QStringLiteral("/ping"));
    Json request = Json::object();
    request["installCode"] = toJson(code);
    request["deviceId"] = toJson(textOf(ping, "deviceId"));
    request["deviceName"] = toJson(name.isEmpty() ? textOf(ping, "host") : name);
    request["renameDevice"] = !name.isEmpty();
    for (const char* key : {"host", "localIp", "mac", "macAddress", "platform", "port", "agentVersion"})
        request[key] = ping.value(key, Json());

    const Json answer = co_await askServer(server, request, session.timeout());
    const Json& pairing = answer.contains("pairing") && answer["pairing"].is_object() ? answer["pairing"] : answer;
    const QString deviceId = firstText(pairing, {"deviceId", "device_id"});
    const QString token = firstText(pairing, {"token", "agentToken", "agent_token"});
    if (deviceId.isEmpty() || token.isEmpty())
        throw CliError(kBadAnswer, QStringLiteral("the server's pairing answer has no deviceId/token"));

    Json push = Json::object();
    push["deviceId"] = toJson(deviceId);
    push["token"] = toJson(token);
    push["installCode"] = toJson(code);
    push["venueName"] = toJson(firstText(pairing, {"venueName", "venue_name"}));
    const QString apiUrl = firstText(pairing, {"apiUrl"});
    push["apiUrl"] = toJson(apiUrl.isEmpty() ? server : apiUrl);
    const QString relay = firstText(pairing, {"relayWsUrl", "wsUrl", "relay_ws_url"});
    if (!relay.isEmpty())
        push["relayWsUrl"] = toJson(relay);
    for (const char* key : {"pollInterval", "commandEnabled", "relayEnabled", "consentRequired", "port", "bind"})
        if (pairing.contains(key) && !pairing[key].is_null())
            push[key] = pairing[key];
    const QString manifest = firstText(pairing, {"updateManifestUrl", "update_manifest_url"});
    if (!manifest.isEmpty())
        push["updateManifestUrl"] = toJson(manifest);
    if (agent.token())
        push["existingToken"] = toJson(*agent.token());

    const HttpAnswer pushed = co_await agent.postRaw(QStringLiteral("/pair"), push);
    if (pushed.status == 409)
        throw CliError(kAgentError, QStringLiteral("the agent is already paired: give its current token "
                                                   "(--token-file or LUMIVO_TOKEN) to pair it again"));
    agent.check(pushed);
    const Json result = answerObject(pushed, QStringLiteral("the agent"));
    session.out().result(result);
    session.out().line(QStringLiteral("paired %1 as %2%3; the agent restarts")
                           .arg(textOf(result, "host"), deviceId,
                                textOf(result, "venueName").isEmpty()
                                    ? QString()
                                    : QStringLiteral(" (%1)").arg(textOf(result, "venueName"))));
}

} // namespace lumivoctl
