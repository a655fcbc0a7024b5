#pragma once
// One client connection of the LAN API: bytes in, parsed requests out, one request at a time.
// The shared request reader parses; this class adds the deadlines, the bounds on what a client
// can make it hold, and the answers to requests it refuses.
#include "lan/http_request.h"
#include "lan/http_response.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <http/request_reader.h>
#include <memory>
#include <optional>

namespace lumivo {

class RequestBudget;

class HttpConnection : public QObject {
    Q_OBJECT

public:
    // Whether a request head shows the token (header or query): its body may then be large.
    using HeadCheck = std::function<bool(const HttpRequest& head)>;

    HttpConnection(QTcpSocket* socket, RequestBudget& budget, HeadCheck verified, QObject* parent = nullptr);
    ~HttpConnection() override;

    // The request announced by requestReady; whether the connection stays open after its answer.
    HttpRequest takeRequest() { return std::move(m_request); }
    const HttpRequest& request() const { return m_request; }
    bool keepAlive() const { return m_keepAlive; }
    void write(const QByteArray& bytes);
    // After the answer: go on with the next request, or close when the exchange asked for it.
    void finishRequest();
    void abort();
    // Whether this connection may be closed to make room for a new one, and which goes first
    // (smaller first): one dribbling its head or leaving its answers unread, then one that has sent
    // nothing for a while, then one sending a body. None for one with a request out, or one that
    // has only just begun waiting (a new client is about to send its request).
    std::optional<int> giveUpRank() const;
    // Has only just begun waiting, with nothing sent yet.
    bool settling() const;
    // Counts up with every connection made: smaller is older.
    quint64 serial() const { return m_serial; }

signals:
    void requestReady(HttpConnection* connection);
    void closed(HttpConnection* connection);

private:
    enum class Phase {
        Idle,       // between requests: nothing of the next one yet
        Head,       // the head is arriving, against its deadline
        Body,       // the body is arriving
        Answering,  // the request is out for its answer
        Backlogged, // answered, but the client leaves too much of its answers unread
    };

    void readAvailable();
    void parseBuffered();
    void onBytesWritten();
    void resume();
    // Holds the body read so far (`size` bytes in `memory` bytes) against the shared budget; false
    // (after answering 503 or 413) when it may not grow that large.
    bool holdBody(qsizetype size, qsizetype memory);
    void releaseBody();
    void dropRequest();
    void reject(int status, const char* error);

    const quint64 m_serial;
    QPointer<QTcpSocket> m_socket;
    RequestBudget& m_budget;
    HeadCheck m_verify;
    http::RequestReader m_reader;
    QByteArray m_buffer;
    Phase m_phase = Phase::Idle;
    qint64 m_idleSinceMs = 0;
    bool m_closing = false;
    bool m_verified = false;   // the current request showed the token in its head
    qsizetype m_heldBody = 0;  // taken from the budget for the current request
    HttpRequest m_request;
    bool m_keepAlive = false;
    QTimer m_idle;
    QTimer m_headDeadline;
};

} // namespace lumivo
