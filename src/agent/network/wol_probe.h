#pragma once
// The Wake-on-LAN listening test: for a window of seconds, listen on the wake ports and record the
// first magic packet that arrives, so a technician can see whether wake packets reach this PC and
// for which machine they were meant.
#include "base/agent_context.h"
#include "base/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcorotask.h>

class QTimer;
class QUdpSocket;

namespace lumivo {

class WolProbe {
public:
    // This machine's MAC address, or none when it cannot be determined.
    using MacSource = std::function<QCoro::Task<std::optional<QString>>()>;

    // Listens on `ports` (the wake ports 9 and 7 unless a test picks its own), reading this
    // machine's MAC from `myMac` (the network identity's unless given).
    explicit WolProbe(AgentContext& agent, QList<quint16> ports = {9, 7}, MacSource myMac = {});
    ~WolProbe();

    // "start" (also absent or unknown), "stop" or "status"; answers the state record. A start
    // fails with StateError when no port can be bound.
    QCoro::Task<Json> wolProbe(Json payload);

    // The listening state record (listening, startedAt, received, ..., myMac, forMe).
    QCoro::Task<Json> wolProbeState();

    bool listening() const { return !m_sockets.empty(); }

private:
    QCoro::Task<Json> start(const Json& payload);
    void stop();
    void readDatagrams(QUdpSocket* socket, quint16 port);
    void windowEnded();
    Json stateRecord(const QString& myMac) const;

    AgentContext& m_agent;
    QList<quint16> m_ports;
    MacSource m_myMac;

    std::vector<std::unique_ptr<QUdpSocket>> m_sockets;
    std::unique_ptr<QTimer> m_timer;
    int m_seconds = 0;
    QString m_windowMac; // this machine's MAC as read at the start of the window
    std::optional<QDateTime> m_startedAt;
    std::optional<QDateTime> m_receivedAt;
    std::optional<QString> m_from;
    std::optional<QString> m_targetMac;
    std::optional<int> m_port;
};

} // namespace lumivo
