#include "lan/http_server.h"

#include "base/background_tasks.h"
#include "base/logging.h"
#include "base/clock.h"
#include "base/input_limits.h"
#include "lan/http_connection.h"

#include <QTimer>

namespace lumivo {
namespace {

// Every connection has a request out: the newcomer is told so and let go.
void refuseBusy(QTcpSocket* socket)
{
    HttpResponse response([socket](const QByteArray& bytes) { socket->write(bytes); }, false);
    response.sendJson(503, {{"ok", false}, {"error", "busy"}});
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
    // One that does not take the answer does not hold the descriptor either.
    QTimer::singleShot(AgentClock::instance().scaled(limits::acceptRetry), socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
}

} // namespace

HttpServer::HttpServer(Handler handler, HttpConnection::HeadCheck verified, BackgroundTasks& background, Beside beside)
    : m_handler(std::move(handler)), m_verified(std::move(verified)), m_beside(std::move(beside)),
      m_background(background)
{
    connect(&m_server, &QTcpServer::newConnection, this, &HttpServer::accept);
    connect(&m_server, &QTcpServer::acceptError, this, &HttpServer::acceptFailed);
}

HttpServer::~HttpServer()
{
    closeForcefully();
    // Now, while the budget they give back to still exists.
    qDeleteAll(findChildren<HttpConnection*>(QString(), Qt::FindDirectChildrenOnly));
}

bool HttpServer::listen(const QHostAddress& address, quint16 port, QString& error)
{
    if (m_server.listen(address, port))
        return true;
    error = m_server.errorString();
    return false;
}

void HttpServer::accept()
{
    while (m_server.hasPendingConnections() && !m_acceptPaused) {
        if (m_connections.size() >= limits::maxConnections) {
            const Room room = makeRoom();
            if (room == Room::Later) {
                // New clients that have not spoken yet fill every place: let them, and take the
                // next connection once they have.
                acceptLater();
                return;
            }
            if (room == Room::None) {
                refuseBusy(m_server.nextPendingConnection());
                continue;
            }
        }
        QTcpSocket* socket = m_server.nextPendingConnection();
        auto* connection = new HttpConnection(socket, m_budget, m_verified, this);
        m_connections.insert(connection);
        connect(connection, &HttpConnection::requestReady, this, &HttpServer::enqueue);
        connect(connection, &HttpConnection::closed, this, &HttpServer::forget);
    }
}

HttpServer::Room HttpServer::makeRoom()
{
    HttpConnection* oldest = nullptr;
    std::pair<int, quint64> oldestKey;
    bool settling = false;
    for (HttpConnection* connection : std::as_const(m_connections)) {
        const std::optional<int> rank = connection->giveUpRank();
        settling = settling || connection->settling();
        if (rank && (!oldest || std::pair(*rank, connection->serial()) < oldestKey)) {
            oldest = connection;
            oldestKey = {*rank, connection->serial()};
        }
    }
    if (!oldest)
        return settling ? Room::Later : Room::None;
    oldest->abort();
    return Room::Made;
}

void HttpServer::acceptLater()
{
    if (m_acceptPaused)
        return;
    m_acceptPaused = true;
    m_server.pauseAccepting();
    QTimer::singleShot(AgentClock::instance().scaled(limits::acceptRetry), this, [this] {
        m_acceptPaused = false;
        if (!m_server.isListening())
            return;
        m_server.resumeAccepting();
        accept();
    });
}

void HttpServer::acceptFailed()
{
    // Qt stops accepting after a failed accept (out of descriptors, mostly): free one if a client
    // is only holding it, and try again shortly, never in a busy loop.
    makeRoom();
    acceptLater();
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
    }, connection->keepAlive(), request.method == "HEAD");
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
