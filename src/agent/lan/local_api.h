#pragma once
// The HTTP API for controllers on the same network: an identity probe without authentication,
// pairing pushed from the LAN, and power, input, screenshots and any command for callers that
// present the device token.
#include "base/agent_context.h"
#include "base/json.h"
#include "lan/http_request.h"
#include "lan/http_response.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include <qcorotask.h>

namespace lumivo {

class BackgroundTasks;
class Dispatcher;
struct RemoteServices;
class HealthReport;
class HttpServer;

// Equal texts, compared in a time that does not depend on where they differ.
bool tokensEqual(const QString& expected, const QString& given);

class LocalApi {
public:
    using Restart = std::function<QCoro::Task<>()>;

    LocalApi(AgentContext& agent, Dispatcher& dispatcher, HealthReport& health, BackgroundTasks& background,
             const RemoteServices& remote, Restart restart);
    ~LocalApi();

    // Binds the configured address on the configured port or one of the nine after it.
    void startHttp();
    // Drops the listener and every open connection.
    void close();
    std::optional<quint16> httpPort() const { return m_httpPort; }
    bool listening() const;
    int openConnections() const;
    // Request body bytes held across every connection.
    qsizetype bufferedBodyBytes() const;

    QCoro::Task<> handleHttp(const HttpRequest& request, HttpResponse& response);
    QCoro::Task<Json> pingPayload();
    bool authorized(const HttpRequest& request, const Json& body) const;

private:
    QCoro::Task<> route(const HttpRequest& request, HttpResponse& response);
    QCoro::Task<> pair(const HttpRequest& request, const Json& body, HttpResponse& response);
    // Whether a pairing request may be read at all; answers the refusal itself when not.
    bool pairingAllowedFrom(const HttpRequest& request, HttpResponse& response) const;
    QCoro::Task<Json> command(const QString& type, const Json& payload);
    void stepAsideForDownload();
    // The site's consent for a control route; answers 403 itself and returns false when refused.
    QCoro::Task<bool> gateHttpControl(HttpResponse& response, const QString& label);
    QCoro::Task<> rawScreenshot(const HttpRequest& request, HttpResponse& response);
    QCoro::Task<> localInput(const HttpRequest& request, const Json& body, HttpResponse& response);

    AgentContext& m_agent;
    Dispatcher& m_dispatcher;
    HealthReport& m_health;
    BackgroundTasks& m_background;
    const RemoteServices& m_remote;
    Restart m_restart;
    std::unique_ptr<HttpServer> m_server;
    std::optional<quint16> m_httpPort;
};

// The body as the routes read it: blank is an empty object, a non-object value too; text that is
// not JSON throws FormatError.
Json readBody(const HttpRequest& request);

} // namespace lumivo
