#pragma once
// One agent per machine: a listening socket on 127.0.0.1:47654, held for the life of the process.
// The port lies in Linux's ephemeral range, so any program's outgoing connection may hold it by
// chance; the holder therefore greets every connection with a line naming itself, which tells a
// running copy from an accidental holder. A copy started later may then ask the running one to
// show its console, quit or restart: the request carries a key kept in a file only this user can
// read, so other users cannot drive the running copy.
#include <QObject>
#include <QTcpServer>
#include <functional>
#include <optional>

namespace lumivo {

inline constexpr quint16 kSingleInstancePort = 47654;

// What a later copy may ask the running one.
enum class InstanceRequest { Show, Quit, Restart };

// What a connection to the lock port found.
struct LockHolder {
    bool isAgent = false;         // the holder greeted as a copy of this agent
    std::optional<qint64> pid;    // its process id, when it said
    bool requestAccepted = false; // it took the request (same user, known verb)
};

// " (pid N)" when the holder said its process id, else nothing.
QString pidText(const LockHolder& holder);

class SingleInstanceLock : public QObject {
    Q_OBJECT

public:
    // Whether this process now holds the lock. On success the request key is (re)written under
    // `keyFolder` (when given) for later copies of the same user.
    bool acquire(quint16 port = kSingleInstancePort, const std::optional<QString>& keyFolder = std::nullopt);

    // Connects to the holder of `port`, reads its greeting and, when it is a copy of this agent and
    // `request` is given, hands the request over with the key found under `keyFolder`. Blocks for
    // at most a few seconds; meant for start-up, before the event loop runs.
    static LockHolder probe(quint16 port, std::optional<InstanceRequest> request,
                            const std::optional<QString>& keyFolder);

    static QString keyFile(const QString& keyFolder);

signals:
    void requested(lumivo::InstanceRequest request);

private:
    void greet(class QTcpSocket* socket);
    QTcpServer m_server;
    QByteArray m_key;
};

// What start-up found at the lock port.
enum class LockClaim {
    Held,        // this process holds the lock now
    CopyRunning, // a copy of this agent runs (and got `request`, if any)
    PortBlocked, // another program held the port for the whole wait
};

// Takes the lock on `port`. While another program holds the port by accident (an outgoing
// connection given it as its local port), waits for it to let go, telling `say` once, for a
// bounded time: a port held for good must not keep a launch waiting for ever.
LockClaim claimLock(SingleInstanceLock& lock, quint16 port, std::optional<InstanceRequest> request,
                    const std::optional<QString>& keyFolder, const std::function<void(const QString& line)>& say);

} // namespace lumivo
