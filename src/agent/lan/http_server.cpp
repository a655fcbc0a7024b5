#include "lan/http_server.h"

#include "base/background_tasks.h"
#include "base/logging.h"
#include "lan/http_connection.h"

namespace lumivo {

HttpServer::HttpServer(Handler handler, BackgroundTasks& background)
    : m_handler(std::move(handler)), m_background(background)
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
    m_queue.emplace_back(connection);
    if (!m_serving)
        m_background.spawn(serveQueue());
}

QCoro::Task<> HttpServer::serveQueue()
{
    m_serving = true;
    while (!m_queue.empty()) {
        QPointer<HttpConnection> connection = m_queue.front();
        m_queue.pop_front();
        if (!connection)
            continue;
        const HttpRequest request = connection->takeRequest();
        HttpResponse response([connection](const QByteArray& bytes) {
            if (connection)
                connection->write(bytes);
        }, connection->keepAlive());
        try {
            co_await m_handler(request, response);
        } catch (...) {
            // The handler answers its own failures; one that escapes must not end the loop.
            qCWarning(lcLan).noquote() << "request handler failed:" << failureText(std::current_exception());
        }
        if (!response.started())
            response.sendJson(500, {{"ok", false}, {"error", "no answer"}});
        if (connection)
            connection->finishRequest();
    }
    m_serving = false;
}

} // namespace lumivo
