#include "lan/local_api.h"

#include "base/background_tasks.h"
#include "base/errors.h"
#include "base/outside_json.h"
#include "l10n/tr.h"
#include "lan/http_server.h"
#include "network/network_identity.h"
#include "platform/platform.h"
#include "remote/capture_pipeline.h"
#include "remote/control_gate.h"
#include "remote/remote_input.h"
#include "base/agent_version.h"
#include "server/api_client.h"
#include "commands/dispatcher.h"
#include "commands/plain_failure.h"
#include "server/health_report.h"

#include <QSysInfo>

namespace lumivo {
namespace {

const QString kBearer = QStringLiteral("Bearer ");

// The routes known by method and path alone, told apart before the body is read and the token
// checked: the ones open without a token (options, ping, health, pair) and the fixed commands.
enum class FixedRoute { None, Options, Ping, Health, Screenshot, Pair, Shutdown, Reboot, WatchRestart, Update,
                       AccessibilityPane, ScreenRecordingPane, SleepPane };

FixedRoute fixedRoute(const HttpRequest& r)
{
    const bool get = r.method == "GET";
    const bool post = r.method == "POST";
    if (r.method == "OPTIONS")
        return FixedRoute::Options;
    if (get && r.path == u"/ping")
        return FixedRoute::Ping;
    if (get && r.path == u"/health")
        return FixedRoute::Health;
    if (get && r.path == u"/screenshot")
        return FixedRoute::Screenshot;
    if (!post)
        return FixedRoute::None;
    if (r.path == u"/pair")
        return FixedRoute::Pair;
    if (r.path == u"/shutdown")
        return FixedRoute::Shutdown;
    if (r.path == u"/reboot")
        return FixedRoute::Reboot;
    if (r.path == u"/watch/restart")
        return FixedRoute::WatchRestart;
    if (r.path == u"/update")
        return FixedRoute::Update;
    if (r.path == u"/permissions/accessibility/open")
        return FixedRoute::AccessibilityPane;
    if (r.path == u"/permissions/screen-recording/open")
        return FixedRoute::ScreenRecordingPane;
    if (r.path == u"/settings/sleep/open")
        return FixedRoute::SleepPane;
    return FixedRoute::None;
}

// The token-free read-only probes: answered at once even while a command holds the queue, so a
// neighbour checking that this machine is up is not told it is down.
bool answeredBesideTheQueue(const HttpRequest& r)
{
    const FixedRoute fixed = fixedRoute(r);
    return fixed == FixedRoute::Ping || fixed == FixedRoute::Health;
}

bool isUpdateCommand(const QString& type) { return type == u"update" || type == u"agent.update"; }

Json unauthorized() { return {{"ok", false}, {"error", "unauthorized"}}; }

// The body without the white space around it, not copied (it may be tens of megabytes).
std::string_view bodyText(const HttpRequest& request)
{
    std::string_view text(request.body.constData(), static_cast<std::size_t>(request.body.size()));
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The body's top-level "token" alone, as the body authorized() reads: the rest of a stranger's
// body is never built into a document.
Json bodyTokenOnly(const HttpRequest& request)
{
    const std::optional<std::string> token = topLevelMemberText(bodyText(request), "token");
    return token ? Json{{"token", *token}} : Json::object();
}

Json okResult(Json result) { return {{"ok", true}, {"result", std::move(result)}}; }

} // namespace

bool tokensEqual(const QString& expected, const QString& given)
{
    const QByteArray a = expected.toUtf8();
    const QByteArray b = given.toUtf8();
    // Walk the expected token's whole length whatever the given one holds.
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
    return difference == 0;
}

Json readBody(const HttpRequest& request)
{
    const std::string_view text = bodyText(request);
    if (text.empty())
        return Json::object();
    try {
        Json parsed = parseOutsideJson(text);
        return parsed.is_object() ? std::move(parsed) : Json::object();
    } catch (const Json::parse_error& error) {
        throw FormatError(QString::fromUtf8(error.what()));
    }
}

LocalApi::LocalApi(AgentContext& agent, Dispatcher& dispatcher, HealthReport& health, BackgroundTasks& background,
                   const RemoteServices& remote, Restart restart)
    : m_agent(agent),
      m_dispatcher(dispatcher),
      m_health(health),
      m_background(background),
      m_remote(remote),
      m_restart(std::move(restart))
{
}

LocalApi::~LocalApi() = default;

bool LocalApi::listening() const { return m_server && m_server->isListening(); }

int LocalApi::openConnections() const { return m_server ? m_server->openConnections() : 0; }

qsizetype LocalApi::bufferedBodyBytes() const { return m_server ? m_server->bufferedBodyBytes() : 0; }

void LocalApi::startHttp()
{
    m_httpPort.reset();
    const AgentConfig& config = m_agent.ensureConfig();
    const int first = config.port;
    if (!m_server) {
        m_server = std::make_unique<HttpServer>(
            [this](const HttpRequest& request, HttpResponse& response) { return handleHttp(request, response); },
            [this](const HttpRequest& head) { return authorized(head, Json()); }, m_background,
            answeredBesideTheQueue);
    }
    QString error;
    for (int port = first; port <= first + 9; ++port) {
        if (port < 0 || port > 65535) {
            error = QStringLiteral("port %1 out of range").arg(port);
            continue;
        }
        if (m_server->listen(config.bindAddress, static_cast<quint16>(port), error)) {
            m_httpPort = m_server->port();
            if (port != first)
                m_agent.addHistory(tr("포트 {0} 사용 중 — {1} 포트로 시작했습니다.", first, port), level::warn);
            return;
        }
    }
    m_agent.addHistory(tr("LAN 포트 {0}~{1} 바인딩 실패 — 릴레이(인터넷)로만 동작합니다. ({2})", first, first + 9, error),
                       level::error);
}

void LocalApi::close()
{
    if (m_server)
        m_server->closeForcefully();
    m_httpPort.reset();
}

QCoro::Task<Json> LocalApi::pingPayload()
{
    const AgentConfig* config = m_agent.config();
    const bool consentRequired = config ? config->consentRequired : true;
    // One interface snapshot for both facts: enumerating interfaces is the costly part of a ping.
    const QList<NetInterface> interfaces = listInterfaces();
    const std::optional<QString> mac = co_await macAddress(interfaces);
    Json ping = Json::object();
    ping["ok"] = true;
    ping["host"] = toJson(QSysInfo::machineHostName());
    ping["deviceId"] = toJson(config ? config->deviceId : QString());
    ping["installCode"] = toJson(config ? config->installCode : QString());
    ping["venueName"] = toJson(config ? config->venueName : QString());
    ping["consentRequired"] = consentRequired;
    ping["mode"] = consentRequired ? "general" : "venue";
    ping["paired"] = config ? config->paired() : false;
    ping["agentVersion"] = toJson(agentVersion());
    ping["platform"] = toJson(platform().osName());
    ping["localIp"] = toJson(localIp(interfaces));
    ping["mac"] = toJson(mac);
    ping["macAddress"] = toJson(mac);
    ping["port"] = m_httpPort ? *m_httpPort : (config ? config->port : 8765);
    co_return ping;
}

bool LocalApi::authorized(const HttpRequest& request, const Json& body) const
{
    const AgentConfig* config = m_agent.config();
    const QString token = config ? config->token : QString();
    if (token.isEmpty())
        return false;
    bool ok = false;
    // Every form is checked, so the time taken does not tell which one was tried.
    if (body.is_object() && body.contains("token"))
        ok |= tokensEqual(token, jsonText(body.at("token")));
    if (request.query.hasQueryItem(QStringLiteral("token")))
        ok |= tokensEqual(token, request.queryValue(QStringLiteral("token")));
    if (request.headers.contains("x-token"))
        ok |= tokensEqual(token, QString::fromUtf8(request.header("x-token")));
    if (request.headers.contains("authorization"))
        ok |= tokensEqual(kBearer + token, QString::fromUtf8(request.header("authorization")));
    return ok;
}

QCoro::Task<> LocalApi::handleHttp(const HttpRequest& request, HttpResponse& response)
{
    try {
        co_await route(request, response);
        co_return;
    } catch (const std::exception& error) {
        const QString text = errorText(error);
        m_agent.setLastError(text);
        m_agent.addHistory(tr("HTTP {0} 실패: {1}", request.path, text), level::error);
        m_agent.notify();
        if (!response.started())
            response.sendJson(500, withFailure({{"ok", false}}, error));
        // When the answer had already begun there is nothing more to tell this client.
    }
}

void LocalApi::stepAsideForDownload()
{
    // An update downloads for minutes: it answers when done, but later requests need not wait.
    if (m_server)
        m_server->stepAside();
}

QCoro::Task<Json> LocalApi::command(const QString& type, const Json& payload)
{
    co_return co_await m_dispatcher.executeCommand(type, payload);
}

QCoro::Task<bool> LocalApi::gateHttpControl(HttpResponse& response, const QString& label)
{
    // Results of co_await are stored before they are tested: GCC 12 miscompiles a co_await inside
    // an if or switch condition when the awaited task really suspends.
    const ControlVerdict verdict = co_await m_remote.gate.checkControl(QString(), label);
    switch (verdict) {
    case ControlVerdict::Ended:
        response.sendJson(403, {{"ok", false}, {"error", "control_ended"}});
        co_return false;
    case ControlVerdict::Refused:
        response.sendJson(403, {{"ok", false}, {"error", "consent_denied"}});
        co_return false;
    case ControlVerdict::Allowed:
        break;
    }
    co_return true;
}

QCoro::Task<> LocalApi::rawScreenshot(const HttpRequest& request, HttpResponse& response)
{
    bool ok = false;
    const double scale = readScale(Json(request.queryValue(QStringLiteral("scale")).toStdString()));
    int display = request.queryValue(QStringLiteral("display")).toInt(&ok);
    if (!ok)
        display = 1;
    const std::optional<bool> locked = co_await m_remote.capture.wakeScreen();
    const CapturedScreen shot = co_await m_remote.capture.capture(display, scale);

    using Header = QPair<QByteArray, QByteArray>;
    QList<Header> headers{Header("Content-Type", shot.isJpeg ? "image/jpeg" : "image/png")};
    if (locked)
        headers.append(Header("X-Screen-Locked", *locked ? "1" : "0"));
    headers.append(Header("X-Cursor", shot.cursor.toUtf8()));
    headers.append(Header("X-Cursor-Baked", shot.cursorBaked ? "1" : "0"));
    headers.append(Header("X-Display", QByteArray::number(shot.display)));
    headers.append(Header("X-Display-Count", QByteArray::number(shot.displayCount)));
    // A browser controller reads this answer cross-origin, headers included.
    headers += HttpResponse::corsHeaders();
    headers.append(Header("Access-Control-Expose-Headers",
                          "X-Cursor, X-Cursor-Baked, X-Display, X-Display-Count, X-Screen-Locked"));
    response.send(200, headers, shot.bytes);
}

QCoro::Task<> LocalApi::localInput(const HttpRequest& request, const Json& body, HttpResponse& response)
{
    QString kind;
    Json payload;
    QString label;
    if (request.path == u"/input") {
        label = tr("POST /input (LAN직접)");
        kind = body.contains("kind") && !body["kind"].is_null() ? jsonText(body["kind"]) : memberText(body, "type");
        if (kind.startsWith(u"input."))
            kind = kind.mid(6);
        payload = body.contains("payload") && body["payload"].is_object() ? body["payload"] : body;
    } else {
        label = tr("POST {0} (LAN직접)", request.path);
        kind = request.path.section(QLatin1Char('/'), -1);
        payload = body;
    }
    const bool allowed = co_await gateHttpControl(response, label);
    if (!allowed)
        co_return;
    const Json result = co_await m_remote.input.inputEvent(kind, payload);
    m_agent.addHistory(tr("로컬 입력: input.{0}", kind));
    response.sendJson(200, okResult(result));
}

QCoro::Task<> LocalApi::route(const HttpRequest& request, HttpResponse& response)
{
    const FixedRoute fixed = fixedRoute(request);
    if (fixed == FixedRoute::Options) {
        // Never "Access-Control-Allow-Private-Network": a public web page gets no way in to the LAN.
        response.send(204, HttpResponse::corsHeaders(), {});
        co_return;
    }
    if (fixed == FixedRoute::Ping) {
        response.sendJson(200, co_await pingPayload());
        co_return;
    }
    if (fixed == FixedRoute::Health) {
        response.sendJson(200, co_await m_health.healthPayload());
        co_return;
    }
    if (fixed == FixedRoute::Screenshot) {
        if (!authorized(request, Json()))
            co_return response.sendJson(401, unauthorized());
        const bool allowed = co_await gateHttpControl(response, tr("GET /screenshot (LAN직접)"));
        if (allowed)
            co_await rawScreenshot(request, response);
        co_return;
    }

    if (fixed == FixedRoute::Pair) {
        // A web page's pairing attempt is refused before its body is even reported as broken.
        if (!pairingAllowedFrom(request, response))
            co_return;
        const Json body = readBody(request);
        co_await pair(request, body, response);
        co_return;
    }

    // POST routes read the body, but only once the caller has shown the token: before that only
    // the body's top-level "token" is read. A body that is not JSON cannot carry a token, so the
    // caller must prove itself another way before its broken body is reported as a failure.
    const bool post = request.method == "POST";
    const bool allowed = authorized(request, Json()) || (post && authorized(request, bodyTokenOnly(request)));
    if (!allowed)
        co_return response.sendJson(401, unauthorized());
    const Json body = post ? readBody(request) : Json::object();

    switch (fixed) {
    case FixedRoute::Shutdown:
        co_return response.sendJson(200, okResult(co_await command(QStringLiteral("shutdown"), Json::object())));
    case FixedRoute::Reboot:
        co_return response.sendJson(200, okResult(co_await command(QStringLiteral("reboot"), Json::object())));
    case FixedRoute::WatchRestart: {
        // Named first: GCC 12 cannot take a braced list inside a co_await expression.
        const Json payload = {{"name", toJson(memberText(body, "name"))}};
        co_return response.sendJson(200, okResult(co_await command(QStringLiteral("watch_restart"), payload)));
    }
    case FixedRoute::Update:
        stepAsideForDownload();
        co_return response.sendJson(200, okResult(co_await command(QStringLiteral("update"), body)));
    case FixedRoute::AccessibilityPane:
        co_return response.sendJson(200, okResult(co_await command(QStringLiteral("permissions.accessibility.open"), Json::object())));
    case FixedRoute::ScreenRecordingPane:
        co_return response.sendJson(
            200, okResult(co_await command(QStringLiteral("permissions.screenRecording.open"), Json::object())));
    case FixedRoute::SleepPane:
        co_return response.sendJson(200, okResult(co_await command(QStringLiteral("settings.sleep.open"), Json::object())));
    default:
        break;
    }

    if (request.method == "POST" && request.path == u"/screenshot") {
        const bool permitted = co_await gateHttpControl(response, tr("POST /screenshot (LAN직접)"));
        if (!permitted)
            co_return;
        const int display = body.contains("display") ? readDisplay(body["display"]) : 1;
        const double scale = body.contains("scale") ? readScale(body["scale"]) : kDefaultCaptureScale;
        co_return response.sendJson(200, okResult(co_await m_remote.capture.screenshotResult(display, scale)));
    }
    if (request.method == "POST" && (request.path == u"/input" || request.path.startsWith(u"/input/"))) {
        co_await localInput(request, body, response);
        co_return;
    }
    if (request.method == "POST" && request.path == u"/command") {
        const QString type = memberText(body, "type");
        if (isUpdateCommand(type))
            stepAsideForDownload();
        co_return response.sendJson(200, okResult(co_await command(type, memberObject(body, "payload"))));
    }
    response.sendJson(404, {{"ok", false}, {"error", "not found"}});
}

} // namespace lumivo
