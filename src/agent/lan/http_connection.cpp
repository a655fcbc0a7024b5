#include "lan/http_connection.h"

#include "base/clock.h"
#include "lan/http_limits.h"

namespace lumivo {

HttpConnection::HttpConnection(QTcpSocket* socket, QObject* parent)
    : QObject(parent), m_socket(socket), m_reader({httplimits::maxHeaderBytes, httplimits::maxBodyBytes})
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
    m_buffer += m_socket->readAll();
    // While a request waits for its answer only keep what a next request could need.
    if (m_buffer.size() > httplimits::maxHeaderBytes + httplimits::maxBodyBytes) {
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
    using Event = http::RequestReader::Event;
    using Failure = http::RequestReader::Failure;
    while (!m_buffer.isEmpty() && !m_waiting && !m_closing) {
        qsizetype consumed = 0;
        const Event event = m_reader.read(m_buffer.constData(), m_buffer.size(), consumed);
        m_buffer.remove(0, consumed);
        switch (event) {
        case Event::NeedMore:
            return;
        case Event::Head:
            continue; // the body follows
        case Event::Message: {
            const http::RequestHead& head = m_reader.head();
            m_request = httpRequestFrom(head, m_reader.takeBody());
            m_keepAlive = head.keepAlive;
            m_waiting = true;
            m_idle.stop();
            emit requestReady(this);
            return;
        }
        case Event::Failed:
            if (m_reader.failure() == Failure::BodyTooLarge)
                reject(413, "payload too large");
            else if (m_reader.failure() == Failure::HeadTooLarge)
                reject(431, "request header too large");
            else
                reject(400, "bad request");
            return;
        }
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
    m_idle.start();
    parseBuffered();
}

} // namespace lumivo
