#pragma once
// One WebSocket connection of the relay: opening it within the connection time-out and under the
// certificate policy, keeping it alive with pings, and holding the server's text frames until
// the relay loop reads them one at a time.
#include <QAbstractSocket>
#include <QString>
#include <QUrl>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include <qcorotask.h>

class QObject;
class QTimer;
class QWebSocket;

namespace lumivo {

class RelayWakeup;

class RelayConnection {
public:
    explicit RelayConnection(RelayWakeup& wake);
    ~RelayConnection();
    RelayConnection(const RelayConnection&) = delete;
    RelayConnection& operator=(const RelayConnection&) = delete;

    // Opens the WebSocket. True once it is open; false when close() or abort() cut the opening
    // short. Throws the failure otherwise (see relay_failures.h).
    QCoro::Task<bool> open(const QUrl& url, bool insecureTls, std::function<void(const QString& host)> onInsecureHost);

    // The next text frame from the server, or nothing once the connection has ended. Throws when
    // the server sent more than the relay takes (one message too large, or too many waiting); the
    // connection is then closed with 1009.
    QCoro::Task<std::optional<QString>> nextMessage();

    // Sends one text frame; false when the connection is not open or the frame was not taken.
    // Throws, as nextMessage does, when the connection was closed for taking too much.
    bool send(const QString& text);

    bool isOpen() const;
    bool ended() const { return m_ended; }
    // Starts the closing handshake; ended() turns true when the socket is closed.
    void close();
    // Cuts the connection at once.
    void abort();

    QWebSocket* socket() const { return m_socket; }

private:
    void onPingDue();
    void markEnded();
    void receiveFrame(const QString& frame, bool last);
    void receive(const QString& text);
    void refuse(const QString& reason);

    RelayWakeup& m_wake;
    QWebSocket* m_socket;
    // Context of every handler: destroying it first silences them before the socket goes.
    std::unique_ptr<QObject> m_handlers;
    std::unique_ptr<QTimer> m_pingTimer;
    std::deque<QString> m_inbox;
    qsizetype m_inboxBytes = 0;
    qsizetype m_messageBytes = 0; // of the message arriving
    std::optional<QString> m_refused; // why the connection was closed for taking too much
    bool m_connected = false;
    bool m_ended = false;
    bool m_timedOut = false;
    bool m_cancelled = false; // closed or aborted from outside
    bool m_awaitingPong = false;
    std::optional<QAbstractSocket::SocketError> m_error;
    QString m_errorText;
};

} // namespace lumivo
