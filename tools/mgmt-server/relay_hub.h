#pragma once
// The relay: one WebSocket per device at /ws/agent/{deviceId}. The first frame must be the
// agent's hello with the device's token; after it, queued commands are pushed as envelopes and
// the agent's answers are filed as results.
#include "store.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWebSocket>
#include <QWebSocketServer>

#include <functional>
#include <map>
#include <optional>
#include <string>

class QTcpSocket;

namespace mgmt {

class RelayHub : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kPathPrefix = "/ws/agent/";

    explicit RelayHub(Store& store, QObject* parent = nullptr);

    // Takes a socket whose unread data starts with the WebSocket handshake.
    void adopt(QTcpSocket* socket);

    bool isConnected(const std::string& deviceId) const;
    // Sends every queued command the relay may carry, when the device is connected.
    void pushQueued(const std::string& deviceId);
    // Sends `text` as one frame, unchanged (tests use it for frames no command would produce).
    bool sendRaw(const std::string& deviceId, const QString& text);
    // Closes the relay of one device, or of all when `deviceId` is empty; returns how many.
    // `abort` cuts the line without a close frame, as a network loss would.
    int drop(const std::string& deviceId, bool abort);
    // Called after the relay changed a command's state (pushed it, filed its answer).
    void setStoreChanged(std::function<void()> changed) { m_storeChanged = std::move(changed); }

private:
    void onNewConnection();
    void onFrame(QWebSocket* socket, const std::string& deviceId, const QString& text);
    void onHello(QWebSocket* socket, const std::string& deviceId, const QString& text);
    void onDisconnected(QWebSocket* socket, const std::string& deviceId);

    Store& m_store;
    QWebSocketServer m_server;
    QSet<QWebSocket*> m_greeted;
    std::map<std::string, QPointer<QWebSocket>> m_live;
    std::function<void()> m_storeChanged = [] {};
};

} // namespace mgmt
