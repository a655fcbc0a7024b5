#pragma once
// One client connection of the LAN API: bytes in, parsed requests out, one request at a time.
// The shared request reader parses; this class adds the idle time-out and the answers to
// requests it refuses.
#include "lan/http_request.h"
#include "lan/http_response.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <http/request_reader.h>
#include <memory>

namespace lumivo {

class HttpConnection : public QObject {
    Q_OBJECT

public:
    explicit HttpConnection(QTcpSocket* socket, QObject* parent = nullptr);
    ~HttpConnection() override;

    // The request announced by requestReady; whether the connection stays open after its answer.
    HttpRequest takeRequest() { return std::move(m_request); }
    const HttpRequest& request() const { return m_request; }
    bool keepAlive() const { return m_keepAlive; }
    void write(const QByteArray& bytes);
    // After the answer: go on with the next request, or close when the exchange asked for it.
    void finishRequest();
    void abort();

signals:
    void requestReady(HttpConnection* connection);
    void closed(HttpConnection* connection);

private:
    void readAvailable();
    void parseBuffered();
    void reject(int status, const char* error);

    QPointer<QTcpSocket> m_socket;
    http::RequestReader m_reader;
    QByteArray m_buffer;
    bool m_waiting = false; // a request is out for its answer
    bool m_closing = false;
    HttpRequest m_request;
    bool m_keepAlive = false;
    QTimer m_idle;
};

} // namespace lumivo
