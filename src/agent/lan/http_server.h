#pragma once
// The LAN API's listener: accepts connections and hands their requests to one handler, one
// request at a time across all connections. Quick read-only probes (the `beside` rule) are
// answered at once, beside the queue, and a request that starts long work may step aside so the
// queue goes on while it finishes.
#include "lan/http_connection.h"
#include "lan/http_request.h"
#include "lan/http_response.h"
#include "lan/request_budget.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTcpServer>
#include <deque>
#include <functional>
#include <optional>

#include <qcorotask.h>

namespace lumivo {

class BackgroundTasks;

class HttpServer : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<QCoro::Task<>(const HttpRequest& request, HttpResponse& response)>;
    using Beside = std::function<bool(const HttpRequest& request)>;

    // `verified` tells whether a request head shows the token, before its body is read.
    HttpServer(Handler handler, HttpConnection::HeadCheck verified, BackgroundTasks& background, Beside beside = {});
    ~HttpServer() override;

    // Whether `port` on `address` could be bound; `error` gets the OS's reason otherwise.
    bool listen(const QHostAddress& address, quint16 port, QString& error);
    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    int openConnections() const { return static_cast<int>(m_connections.size()); }
    qsizetype bufferedBodyBytes() const { return m_budget.total(); }

    // Stops listening and drops every open connection and every request not yet answered.
    void closeForcefully();

    // Called by the handler of the request the queue is serving: the queue goes on with the next
    // request while this one runs to its answer.
    void stepAside();

private:
    void accept();
    enum class Room {
        Made,  // a connection was closed for the new one
        Later, // none may go now, but new clients among them will soon send or may go
        None,  // every one has a request out: the new one is refused
    };
    // Closes the oldest connection that may go, slow heads first (HttpConnection::giveUpRank).
    Room makeRoom();
    // Stops taking connections for a moment; they wait in the system's queue meanwhile.
    void acceptLater();
    void acceptFailed();
    void enqueue(HttpConnection* connection);
    void forget(HttpConnection* connection);
    void serveNext();
    // `turn`: the queue's turn the request holds, none beside the queue.
    QCoro::Task<> serve(QPointer<HttpConnection> connection, std::optional<quint64> turn);
    void endTurn(quint64 turn);

    Handler m_handler;
    HttpConnection::HeadCheck m_verified;
    Beside m_beside;
    BackgroundTasks& m_background;
    RequestBudget m_budget;
    QTcpServer m_server;
    QSet<HttpConnection*> m_connections;
    std::deque<QPointer<HttpConnection>> m_queue;
    bool m_serving = false;
    bool m_acceptPaused = false;
    quint64 m_turn = 0;
};

} // namespace lumivo
