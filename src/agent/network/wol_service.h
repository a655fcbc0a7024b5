#pragma once
// Sends Wake-on-LAN magic packets: to the broadcast address asked for, then to the a.b.c.255 of
// every IPv4 address of this machine, so a sleeping PC on any of its LANs hears one.
#include <QList>
#include <QString>

#include <qcorotask.h>

namespace lumivo {

class WolService {
public:
    // The ports one wake goes to: `port`, then 7, then 9, without repeats. A port outside
    // 1..65535 is left out.
    static QList<quint16> sendPorts(qint64 port);

    // The directed broadcasts a.b.c.255 of the machine's non-loopback, non-link-local IPv4
    // addresses, with the address each is sent from, in interface order.
    struct DirectedBroadcast {
        QString from;
        QString broadcast;
    };
    static QList<DirectedBroadcast> directedBroadcasts();

    // Sends the packet for `mac` to `broadcast` on every port of sendPorts(port), then to every
    // directed broadcast not used yet. Fails only with ArgumentError "Invalid MAC address: ...";
    // a network error on the way is ignored: it cannot be told from a sleeping target.
    static QCoro::Task<> wake(QString mac, QString broadcast, qint64 port);
};

} // namespace lumivo
