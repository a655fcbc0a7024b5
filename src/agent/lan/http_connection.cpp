#include "lan/http_connection.h"

#include "base/clock.h"
#include "lan/http_limits.h"

namespace lumivo {

HttpConnection::HttpConnection(QTcpSocket* socket, QObject* parent) : QObject(parent), m_socket(socket)
{
    socket->setParent(this);
    m_idle.setSingleShot(true);
    m_idle.setInterval(AgentClock::instance().scaled(httplimits::idleTimeout));
    connect(&m_idle, &QTimer::timeout, this, &HttpConnection::abort);
    m_idle.start();

    connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::readAvailable);
    connect(socket, &QTcpSocket::disconnected, this, [this] { emit closed(this); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (m_socket && m_socket->state() == QAbstractSocket::UnconnectedState)
            emit closed(this);
    });
}

HttpConnection::~HttpConnection() = default;

void HttpConnection::abort()
{
    m_closing = true;
    m_idle.stop();
    if (m_socket)
        m_socket->abort();
    emit closed(this);
}

void HttpConnection::write(const QByteArray& bytes)
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_socket->write(bytes);
    m_socket->flush();
}

void HttpConnection::readAvailable()
{
    if (!m_socket || m_closing)
        return;
    m_reader.append(m_socket->readAll());
    // While a request waits for its answer only keep what a next request could need.
    if (m_reader.buffered() > httplimits::maxHeaderBytes + httplimits::maxBodyBytes) {
        abort();
        return;
    }
    if (!m_waiting) {
        m_idle.start();
        parseBuffered();
    }
}

void HttpConnection::parseBuffered()
{
    if (m_waiting || m_closing)
        return;
    switch (m_reader.parse()) {
    case HttpRequestParser::Outcome::NeedMore:
        return;
    case HttpRequestParser::Outcome::Ready:
        m_waiting = true;
        m_idle.stop();
        m_keepAlive = m_reader.keepAlive();
        emit requestReady(this);
        return;
    case HttpRequestParser::Outcome::Rejected:
        reject(m_reader.rejectStatus(), m_reader.rejectError());
        return;
    }
}

void HttpConnection::reject(int status, const char* error)
{
    HttpResponse response([this](const QByteArray& bytes) { write(bytes); }, false);
    response.sendJson(status, {{"ok", false}, {"error", error}});
    m_closing = true;
    m_idle.stop();
    if (m_socket)
        m_socket->disconnectFromHost();
}

void HttpConnection::finishRequest()
{
    if (m_closing || !m_socket)
        return;
    if (!m_keepAlive) {
        m_closing = true;
        m_socket->disconnectFromHost();
        return;
    }
    m_waiting = false;
    m_reader.resume();
    m_idle.start();
    parseBuffered();
}

} // namespace lumivo
