#include "http_connection.h"

#include <QHostAddress>

namespace mgmt {

namespace {

using lumivo::http::RequestReader;

bool isLoopback(const QHostAddress& address)
{
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    return address.isLoopback() || (mapped && QHostAddress(v4).isLoopback());
}

} // namespace

HttpConnection::HttpConnection(QTcpSocket* socket, bool tls, HttpHandler& handler)
    : m_socket(socket), m_tls(tls), m_handler(handler)
{
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::readRequests);
    connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &HttpConnection::readRequests, Qt::QueuedConnection);
}

void HttpConnection::readRequests()
{
    // Each pass consumes one whole request; a pass that lacks bytes waits for the next readyRead.
    while (m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
        if (!m_pending && !readHead())
            return;
        if (!m_pending)
            return; // answered with an error, or handed over
        if (!readBody())
            return;
        HttpRequest request = std::move(*m_pending);
        m_pending.reset();
        request.body = m_reader->takeBody().toStdString();
        m_reader.reset();
        answer(m_handler.respond(request), request.keepAlive());
    }
}

// Reads the head of the next request without touching what follows it. False when more bytes
// are needed or the connection was answered, closed or handed over.
bool HttpConnection::readHead()
{
    // Read afresh from the first unread byte on every attempt: until the head is complete nothing
    // is taken from the socket, so a WebSocket handshake is still there to hand over.
    const QByteArray peeked = m_socket->peek(kMaxHeadBytes);
    m_reader = std::make_unique<RequestReader>(lumivo::http::ReadLimits{kMaxHeadBytes, kMaxBodyBytes});
    qsizetype consumed = 0;
    const RequestReader::Event event = m_reader->read(peeked.constData(), peeked.size(), consumed);
    if (event == RequestReader::Event::NeedMore) {
        if (peeked.size() >= kMaxHeadBytes)
            answer(HttpResponse::error(431, "request head too large"), false);
        return false;
    }
    if (event == RequestReader::Event::Failed) {
        switch (m_reader->failure()) {
        case RequestReader::Failure::HeadTooLarge:
            answer(HttpResponse::error(431, "request head too large"), false);
            break;
        case RequestReader::Failure::BodyTooLarge:
            answer(HttpResponse::error(413, "body too large"), false);
            break;
        default:
            answer(HttpResponse::error(400, "malformed request"), false);
        }
        return false;
    }
    auto parsed = requestFromHead(m_reader->head());
    if (auto* error = std::get_if<HeadError>(&parsed)) {
        answer(HttpResponse::error(error->status, error->detail), false);
        return false;
    }
    HttpRequest head = std::get<HttpRequest>(std::move(parsed));
    head.tls = m_tls;
    head.fromLoopback = isLoopback(m_socket->peerAddress());

    // The handshake must still be in the socket when the WebSocket side takes it.
    if (head.isWebSocketUpgrade()) {
        QTcpSocket* socket = m_socket;
        disconnect(socket, nullptr, this, nullptr);
        socket->setParent(nullptr);
        if (m_handler.adoptUpgrade(head, socket)) {
            handOver();
            return false;
        }
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::readRequests);
        connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    }

    m_socket->skip(consumed);
    if (head.expectsContinue())
        m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    m_pending = std::move(head);
    return true;
}

// Reads the body of the pending request from what the socket holds, taking only its bytes. False
// when more bytes are needed or the connection was answered.
bool HttpConnection::readBody()
{
    const QByteArray peeked = m_socket->peek(m_socket->bytesAvailable());
    qsizetype consumed = 0;
    const RequestReader::Event event = m_reader->read(peeked.constData(), peeked.size(), consumed);
    m_socket->skip(consumed);
    if (event == RequestReader::Event::Failed) {
        answer(HttpResponse::error(m_reader->failure() == RequestReader::Failure::BodyTooLarge ? 413 : 400,
                                   "malformed request body"),
               false);
        m_pending.reset();
        return false;
    }
    return event == RequestReader::Event::Message;
}

void HttpConnection::answer(const HttpResponse& response, bool keepAliveAsked)
{
    const bool keepAlive = keepAliveAsked && !response.withoutLength;
    m_socket->write(serializeResponse(response, keepAlive));
    if (!keepAlive)
        m_socket->disconnectFromHost(); // "disconnected" then deletes this connection
}

void HttpConnection::handOver()
{
    m_socket = nullptr;
    deleteLater();
}

} // namespace mgmt
