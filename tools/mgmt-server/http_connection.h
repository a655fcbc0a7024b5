#pragma once
// One client connection: reads requests one at a time, answers each, and hands the socket over
// when a request asks to become a WebSocket.
#include "http_message.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>

#include <memory>
#include <optional>

namespace mgmt {

class HttpHandler {
public:
    virtual ~HttpHandler() = default;
    // Called with the head of an upgrade request before anything is read from the socket; true
    // means the handler took the socket (still holding the unread handshake).
    virtual bool adoptUpgrade(const HttpRequest& head, QTcpSocket* socket) = 0;
    virtual HttpResponse respond(const HttpRequest& request) = 0;
};

class HttpConnection : public QObject {
    Q_OBJECT
public:
    // Takes ownership of `socket`; deletes itself when the socket goes away or is handed over.
    HttpConnection(QTcpSocket* socket, bool tls, HttpHandler& handler);

private:
    void readRequests();
    bool readHead();
    bool readBody();
    void answer(const HttpResponse& response, bool keepAlive);
    void handOver();

    QPointer<QTcpSocket> m_socket;
    bool m_tls;
    HttpHandler& m_handler;
    std::optional<HttpRequest> m_pending; // head read, body still arriving
    std::unique_ptr<lumivo::http::RequestReader> m_reader; // the request being read
};

} // namespace mgmt
