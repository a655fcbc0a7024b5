#pragma once
// One client connection of the LAN API: bytes in, parsed requests out, one request at a time,
// and a connection that stays idle too long is closed.
#include "lan/http_request_parser.h"
#include "lan/http_response.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace lumivo {

class HttpConnection : public QObject {
    Q_OBJECT

public:
    explicit HttpConnection(QTcpSocket* socket, QObject* parent = nullptr);
    ~HttpConnection() override;

    // The request announced by requestReady; whether the connection stays open after its answer.
    HttpRequest takeRequest() { return m_reader.takeRequest(); }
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
    HttpRequestParser m_reader;
    bool m_waiting = false; // a request is out for its answer
    bool m_closing = false;
    bool m_keepAlive = false;
    QTimer m_idle;
};

} // namespace lumivo
