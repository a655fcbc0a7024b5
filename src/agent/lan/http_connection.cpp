#include "lan/http_connection.h"

#include "base/clock.h"
#include "base/input_limits.h"
#include "lan/request_budget.h"

namespace lumivo {
namespace {

// curl and others wait for this before they send a large body (a second, when it never comes).
bool expectsContinue(const http::RequestHead& head)
{
    const bool body = head.chunked || (head.contentLength && *head.contentLength > 0);
    return body && head.versionMinor >= 1 && head.header("expect").trimmed().toLower() == "100-continue";
}

quint64 nextSerial = 0;

} // namespace

HttpConnection::HttpConnection(QTcpSocket* socket, RequestBudget& budget, HeadCheck verified, QObject* parent)
    : QObject(parent),
      m_serial(++nextSerial),
      m_socket(socket),
      m_budget(budget),
      m_verify(std::move(verified)),
      m_reader({limits::maxHeaderBytes, limits::maxBodyBytes})
{
    m_idleSinceMs = AgentClock::instance().monotonicMs();
    socket->setParent(this);
    // While a request waits for its answer the socket stops taking bytes from the network.
    socket->setReadBufferSize(limits::socketReadBufferBytes);

    m_idle.setSingleShot(true);
    m_idle.setInterval(AgentClock::instance().scaled(limits::idleTimeout));
    connect(&m_idle, &QTimer::timeout, this, &HttpConnection::abort);
    m_idle.start();
    m_headDeadline.setSingleShot(true);
    m_headDeadline.setInterval(AgentClock::instance().scaled(limits::headDeadline));
    connect(&m_headDeadline, &QTimer::timeout, this, &HttpConnection::abort);

    connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::readAvailable);
    // A connection that waited to be taken may hold its request already: its readyRead is gone.
    QMetaObject::invokeMethod(this, &HttpConnection::readAvailable, Qt::QueuedConnection);
    connect(socket, &QTcpSocket::bytesWritten, this, &HttpConnection::onBytesWritten);
    connect(socket, &QTcpSocket::disconnected, this, [this] { emit closed(this); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (m_socket && m_socket->state() == QAbstractSocket::UnconnectedState)
            emit closed(this);
    });
}

HttpConnection::~HttpConnection() { releaseBody(); }

bool HttpConnection::settling() const
{
    const qint64 idleMs = AgentClock::instance().monotonicMs() - m_idleSinceMs;
    return !m_closing && m_phase == Phase::Idle && idleMs < AgentClock::instance().scaled(limits::idleGrace).count();
}

std::optional<int> HttpConnection::giveUpRank() const
{
    if (m_closing)
        return std::nullopt;
    switch (m_phase) {
    case Phase::Head:
    case Phase::Backlogged:
        return 0;
    case Phase::Idle:
        if (settling())
            return std::nullopt;
        return 1;
    case Phase::Body:
        return 2;
    case Phase::Answering:
        break;
    }
    return std::nullopt;
}

void HttpConnection::abort()
{
    m_closing = true;
    m_idle.stop();
    m_headDeadline.stop();
    dropRequest();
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
    // Bytes that arrive while a request is out or answers pile up stay in the socket's bounded
    // buffer, and then in the network's.
    if (!m_socket || m_closing || m_phase == Phase::Answering || m_phase == Phase::Backlogged)
        return;
    m_buffer += m_socket->readAll();
    m_idle.start();
    parseBuffered();
}

void HttpConnection::parseBuffered()
{
    using Event = http::RequestReader::Event;
    using Failure = http::RequestReader::Failure;
    while (!m_buffer.isEmpty() && !m_closing && m_phase != Phase::Answering) {
        if (m_phase == Phase::Idle) {
            m_phase = Phase::Head;
            m_headDeadline.start();
        }
        qsizetype consumed = 0;
        const Event event = m_reader.read(m_buffer.constData(), m_buffer.size(), consumed);
        m_buffer.remove(0, consumed);
        if (event != Event::Failed && !holdBody(m_reader.bodySize(), m_reader.bodyCapacity()))
            return;
        switch (event) {
        case Event::NeedMore:
            return;
        case Event::Head: {
            m_headDeadline.stop();
            m_phase = Phase::Body;
            const http::RequestHead& head = m_reader.head();
            m_verified = m_verify && m_verify(httpRequestFrom(head, {}));
            const qsizetype limit = m_verified ? limits::maxBodyBytes : limits::maxUnverifiedBodyBytes;
            if (head.contentLength && *head.contentLength > static_cast<quint64>(limit)) {
                reject(413, "payload too large");
                return;
            }
            // An announced body is held from here, so the budget counts it before it arrives.
            if (head.contentLength) {
                m_reader.reserveBody(static_cast<qsizetype>(*head.contentLength));
                if (!holdBody(0, m_reader.bodyCapacity()))
                    return;
            }
            if (expectsContinue(head))
                write("HTTP/1.1 100 Continue\r\n\r\n");
            continue; // the body follows
        }
        case Event::Message: {
            const http::RequestHead& head = m_reader.head();
            m_headDeadline.stop();
            m_request = httpRequestFrom(head, m_reader.takeBody());
            m_keepAlive = head.keepAlive;
            m_phase = Phase::Answering;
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

bool HttpConnection::holdBody(qsizetype size, qsizetype memory)
{
    if (!m_verified && size > limits::maxUnverifiedBodyBytes) {
        reject(413, "payload too large");
        return false;
    }
    if (memory <= m_heldBody)
        return true;
    if (!m_budget.take(memory - m_heldBody, m_verified)) {
        reject(503, "busy");
        return false;
    }
    m_heldBody = memory;
    return true;
}

void HttpConnection::releaseBody()
{
    m_budget.give(m_heldBody, m_verified);
    m_heldBody = 0;
}

void HttpConnection::dropRequest()
{
    // The memory goes with the budget: a refused client may take a while to go away.
    releaseBody();
    m_reader.takeBody();
    m_buffer.clear();
}

void HttpConnection::reject(int status, const char* error)
{
    dropRequest();
    HttpResponse response([this](const QByteArray& bytes) { write(bytes); }, false);
    response.sendJson(status, {{"ok", false}, {"error", error}});
    m_closing = true;
    m_idle.stop();
    m_headDeadline.stop();
    if (m_socket)
        m_socket->disconnectFromHost();
}

void HttpConnection::finishRequest()
{
    releaseBody();
    m_verified = false;
    if (m_closing || !m_socket)
        return;
    if (!m_keepAlive) {
        m_closing = true;
        m_socket->disconnectFromHost();
        return;
    }
    // A client that does not read its answers gets no further ones; it has the idle time to
    // catch up.
    m_phase = m_socket->bytesToWrite() > limits::maxQueuedAnswerBytes ? Phase::Backlogged : Phase::Idle;
    m_idleSinceMs = AgentClock::instance().monotonicMs();
    m_idle.start();
    // The next pipelined request is read from the event loop, after what other clients sent: a
    // client with thousands of requests in line must not keep everyone else waiting.
    if (m_phase == Phase::Idle)
        QMetaObject::invokeMethod(this, &HttpConnection::resume, Qt::QueuedConnection);
}

void HttpConnection::onBytesWritten()
{
    if (m_phase != Phase::Backlogged || !m_socket)
        return;
    m_idle.start();
    if (m_socket->bytesToWrite() <= limits::maxQueuedAnswerBytes) {
        m_phase = Phase::Idle;
        m_idleSinceMs = AgentClock::instance().monotonicMs();
        resume();
    }
}

void HttpConnection::resume()
{
    if (!m_socket || m_closing || m_phase != Phase::Idle)
        return;
    parseBuffered();
    if (m_socket && m_socket->bytesAvailable() > 0)
        readAvailable();
}

} // namespace lumivo
