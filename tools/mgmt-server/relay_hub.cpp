#include "relay_hub.h"

#include <QTimer>

namespace mgmt {

namespace {

// An agent sends its hello right after connecting; a silent socket is not an agent.
constexpr int kHelloTimeoutMs = 10'000;

std::string deviceIdFromPath(const QString& path)
{
    const QString prefix = QString::fromLatin1(RelayHub::kPathPrefix);
    return path.startsWith(prefix) ? path.mid(prefix.size()).toStdString() : std::string();
}

} // namespace

RelayHub::RelayHub(Store& store, QObject* parent)
    : QObject(parent), m_store(store), m_server(QStringLiteral("lumivo-mgmt-server"), QWebSocketServer::NonSecureMode)
{
    connect(&m_server, &QWebSocketServer::newConnection, this, &RelayHub::onNewConnection);
}

void RelayHub::adopt(QTcpSocket* socket)
{
    // The listener already did TLS, so the WebSocket side works in plain mode over whatever
    // socket it is given.
    m_server.handleConnection(socket);
}

void RelayHub::onNewConnection()
{
    while (QWebSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        const std::string deviceId = deviceIdFromPath(socket->requestUrl().path());
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket, deviceId](const QString& text) { onFrame(socket, deviceId, text); });
        connect(socket, &QWebSocket::disconnected, this,
                [this, socket, deviceId] { onDisconnected(socket, deviceId); });
        QTimer::singleShot(kHelloTimeoutMs, socket, [this, socket] {
            if (!m_greeted.contains(socket))
                socket->close(QWebSocketProtocol::CloseCodePolicyViolated, "no hello");
        });
    }
}

void RelayHub::onFrame(QWebSocket* socket, const std::string& deviceId, const QString& text)
{
    if (!m_greeted.contains(socket)) {
        onHello(socket, deviceId, text);
        return;
    }
    Device* device = m_store.device(deviceId);
    if (!device)
        return;
    const std::optional<Json> message = parseJson(text.toStdString());
    Json logged = {{"receivedAt", nowText()}};
    logged["message"] = message ? *message : Json(text.toStdString());
    Store::keepLast(device->relayMessages, std::move(logged));

    // Answers are filed and never acknowledged: the agent expects nothing back.
    if (message && message->is_object() && memberString(*message, "type") == "result") {
        const Json id = message->value("id", Json());
        const bool ok = message->value("ok", Json()) == Json(true);
        m_store.recordResult(id, deviceId, ok, message->value("result", Json()), "relay");
        m_storeChanged();
    }
}

void RelayHub::onHello(QWebSocket* socket, const std::string& deviceId, const QString& text)
{
    const Json hello = parseJson(text.toStdString()).value_or(Json());
    const Json payload = hello.is_object() ? hello.value("payload", Json()) : Json();
    Device* device = m_store.device(deviceId);
    const bool valid = memberString(hello, "type") == "agent.hello" && payload.is_object() && device &&
                       memberString(payload, "token") == device->token &&
                       memberString(payload, "deviceId", deviceId) == deviceId;
    if (!valid) {
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, "invalid device token");
        return;
    }
    m_greeted.insert(socket);
    ++device->helloCount;
    device->lastHelloCapabilities = payload.value("capabilities", Json());
    device->lastSeenAt = nowText();

    // A new connection from the same device replaces the old one.
    if (QPointer<QWebSocket> previous = m_live[deviceId]; previous && previous != socket)
        previous->close(QWebSocketProtocol::CloseCodeNormal, "replaced by a new connection");
    m_live[deviceId] = socket;
    pushQueued(deviceId);
}

void RelayHub::onDisconnected(QWebSocket* socket, const std::string& deviceId)
{
    if (Device* device = m_store.device(deviceId); device && m_greeted.contains(socket))
        device->lastRelayCloseCode = socket->closeCode();
    m_greeted.remove(socket);
    if (const auto it = m_live.find(deviceId); it != m_live.end() && it->second == socket)
        m_live.erase(it);
    socket->deleteLater();
}

bool RelayHub::isConnected(const std::string& deviceId) const
{
    const auto it = m_live.find(deviceId);
    return it != m_live.end() && it->second;
}

void RelayHub::pushQueued(const std::string& deviceId)
{
    Device* device = m_store.device(deviceId);
    if (!device || !isConnected(deviceId))
        return;
    QWebSocket* socket = m_live.at(deviceId);
    for (const Command* command : m_store.popForRelay(*device))
        socket->sendTextMessage(QString::fromStdString(dumpJson(command->envelope())));
    m_storeChanged();
}

bool RelayHub::sendRaw(const std::string& deviceId, const QString& text)
{
    if (!isConnected(deviceId))
        return false;
    m_live.at(deviceId)->sendTextMessage(text);
    return true;
}

int RelayHub::drop(const std::string& deviceId, bool abort)
{
    std::vector<QWebSocket*> closing;
    for (const auto& [id, socket] : m_live)
        if (socket && (deviceId.empty() || id == deviceId))
            closing.push_back(socket);
    for (QWebSocket* socket : closing) {
        if (abort)
            socket->abort();
        else
            socket->close(QWebSocketProtocol::CloseCodeGoingAway, "dropped by the admin API");
    }
    return static_cast<int>(closing.size());
}

} // namespace mgmt
