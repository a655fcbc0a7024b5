#include "mgmt_server.h"

#include <QHostAddress>

#include <cstdio>

namespace mgmt {

MgmtServer::MgmtServer(const ServerOptions& options, std::optional<TlsIdentity> tls, QObject* parent)
    : QObject(parent), m_quiet(options.quiet), m_stateFile(options.stateFile), m_relay(m_store),
      m_agentRoutes(m_store, m_relay, m_behaviour), m_adminRoutes(m_store, m_relay, m_behaviour, options.pollInterval),
      m_updateFiles(options.updateDir),
      m_listener(std::move(tls), [this](QTcpSocket* socket, bool isTls) { new HttpConnection(socket, isTls, *this); })
{
    m_behaviour.pairEndpoint404 = options.pairEndpoint404;
    m_behaviour.noWebsocket = options.noWebsocket;
    for (const QString& text : options.installCodes) {
        InstallCode code;
        code.code = text.toStdString();
        code.pollInterval = options.pollInterval;
        m_store.putInstallCode(std::move(code));
    }
    m_relay.setStoreChanged([this] { m_stateFile.save(m_store); });
}

bool MgmtServer::loadState(QString& error)
{
    return m_stateFile.load(m_store, error);
}

bool MgmtServer::listen(const QString& host, quint16 port, QString& error)
{
    const QHostAddress address(host);
    if (address.isNull()) {
        error = QStringLiteral("not an IP address: %1").arg(host);
        return false;
    }
    if (!m_listener.listen(address, port)) {
        error = m_listener.errorString();
        return false;
    }
    return true;
}

bool MgmtServer::adoptUpgrade(const HttpRequest& head, QTcpSocket* socket)
{
    const bool relayPath = head.path.starts_with(RelayHub::kPathPrefix) &&
                           head.path.size() > std::string_view(RelayHub::kPathPrefix).size();
    // Without the relay (or with a forced answer) the upgrade gets a plain HTTP answer, which
    // the agent reads as "no WebSocket here" and keeps polling.
    if (!relayPath || m_behaviour.noWebsocket || m_behaviour.isForced(head.path))
        return false;
    log(head, 101);
    m_relay.adopt(socket);
    return true;
}

HttpResponse MgmtServer::respond(const HttpRequest& request)
{
    HttpResponse response = route(request);
    m_stateFile.save(m_store);
    log(request, response.status);
    return response;
}

HttpResponse MgmtServer::route(const HttpRequest& request)
{
    if (auto admin = m_adminRoutes.respond(request))
        return *admin;
    if (auto forced = m_behaviour.takeForced(request.path))
        return *forced;
    if (auto agent = m_agentRoutes.respond(request))
        return *agent;
    if (auto file = m_updateFiles.respond(request))
        return *file;
    if (request.path == "/" && request.method == "GET")
        return HttpResponse::json(200, {{"service", "lumivo-mgmt-server"}, {"apiUrl", baseUrlOf(request)}});
    return HttpResponse::error(404, "not found");
}

void MgmtServer::log(const HttpRequest& request, int status) const
{
    if (!m_quiet)
        std::fprintf(stderr, "%s %s %d\n", request.method.c_str(), request.path.c_str(), status);
}

} // namespace mgmt
