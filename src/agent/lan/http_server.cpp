#include "lan/http_server.h"

#include "base/background_tasks.h"
#include "base/logging.h"
#include "lan/http_connection.h"

namespace lumivo {

HttpServer::HttpServer(Handler handler, BackgroundTasks& background, Beside beside)
    : m_handler(std::move(handler)), m_beside(std::move(beside)), m_background(background)
{
    connect(&m_server, &QTcpServer::newConnection, this, &HttpServer::accept);
}

HttpServer::~HttpServer() { closeForcefully(); }

bool HttpServer::listen(const QHostAddress& address, quint16 port, QString& error)
{
    if (m_server.listen(address, port))
        return true;
    error = m_server.errorString();
    return false;
}

void HttpServer::accept()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        auto* connection = new HttpConnection(socket, this);
        m_connections.insert(connection);
        connect(connection, &HttpConnection::requestReady, this, &HttpServer::enqueue);
        connect(connection, &HttpConnection::closed, this, &HttpServer::forget);
    }
}

void HttpServer::forget(HttpConnection* connection)
{
    if (m_connections.remove(connection))
        connection->deleteLater();
}

void HttpServer::closeForcefully()
{
    m_server.close();
    m_queue.clear();
    const QSet<HttpConnection*> open = m_connections;
    for (HttpConnection* connection : open)
        connection->abort();
}

void HttpServer::enqueue(HttpConnection* connection)
{
    if (m_beside && m_beside(connection->request())) {
        m_background.spawn(serve(connection, std::nullopt));
        return;
    }
    m_queue.emplace_back(connection);
    serveNext();
}

void HttpServer::serveNext()
{
    while (!m_serving && !m_queue.empty()) {
        QPointer<HttpConnection> connection = m_queue.front();
        m_queue.pop_front();
        if (!connection)
            continue;
        m_serving = true;
        m_background.spawn(serve(connection, ++m_turn));
    }
}

void HttpServer::endTurn(quint64 turn)
{
    if (!m_serving || turn != m_turn)
        return;
    m_serving = false;
    // From the event loop: the request that ended may still be on the stack.
    QMetaObject::invokeMethod(this, &HttpServer::serveNext, Qt::QueuedConnection);
}

void HttpServer::stepAside() { endTurn(m_turn); }

QCoro::Task<> HttpServer::serve(QPointer<HttpConnection> connection, std::optional<quint64> turn)
{
    const HttpRequest request = connection->takeRequest();
    HttpResponse response([connection](const QByteArray& bytes) {
        if (connection)
            connection->write(bytes);
    }, connection->keepAlive());
    try {
        co_await m_handler(request, response);
    } catch (...) {
        // The handler answers its own failures; one that escapes must not end the queue.
        qCWarning(lcLan).noquote() << "request handler failed:" << failureText(std::current_exception());
    }
    if (!response.started())
        response.sendJson(500, {{"ok", false}, {"error", "no answer"}});
    if (connection)
        connection->finishRequest();
    if (turn)
        endTurn(*turn);
}

} // namespace lumivo
