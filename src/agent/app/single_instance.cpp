#include "app/single_instance.h"

#include <QTcpSocket>

namespace lumivo {

bool SingleInstanceLock::acquire(quint16 port)
{
    if (!m_server.listen(QHostAddress::LocalHost, port))
        return false;
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->abort();
            socket->deleteLater();
        }
    });
    return true;
}

} // namespace lumivo
