#pragma once
#include <QTcpServer>

namespace lumivo {

inline constexpr quint16 kSingleInstancePort = 47654;

// Held for the life of the process: a listening socket on 127.0.0.1 that a second copy cannot
// bind. Connections to it are closed at once; nothing is read or written.
class SingleInstanceLock : public QObject {
    Q_OBJECT

public:
    // Whether this process now holds the lock.
    bool acquire(quint16 port = kSingleInstancePort);

private:
    QTcpServer m_server;
};

} // namespace lumivo
