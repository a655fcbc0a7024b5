#pragma once
// The server as a whole: one listener whose connections carry the agent API, the admin API and
// the relay WebSocket.
#include "admin_routes.h"
#include "agent_routes.h"
#include "behaviour.h"
#include "http_connection.h"
#include "listener.h"
#include "relay_hub.h"
#include "server_options.h"
#include "state_file.h"
#include "store.h"
#include "update_files.h"

#include <QObject>

namespace mgmt {

class MgmtServer : public QObject, public HttpHandler {
    Q_OBJECT
public:
    MgmtServer(const ServerOptions& options, std::optional<TlsIdentity> tls, QObject* parent = nullptr);

    // Reads the state file of --state-file, when there is one.
    bool loadState(QString& error);
    bool listen(const QString& host, quint16 port, QString& error);
    quint16 port() const { return m_listener.serverPort(); }

    bool adoptUpgrade(const HttpRequest& head, QTcpSocket* socket) override;
    HttpResponse respond(const HttpRequest& request) override;

private:
    HttpResponse route(const HttpRequest& request);
    void log(const HttpRequest& request, int status) const;

    bool m_quiet;
    Store m_store;
    StateFile m_stateFile;
    Behaviour m_behaviour;
    RelayHub m_relay;
    AgentRoutes m_agentRoutes;
    AdminRoutes m_adminRoutes;
    UpdateFiles m_updateFiles;
    Listener m_listener;
};

} // namespace mgmt
