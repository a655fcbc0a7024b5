/*
 * Sends Wake-on-LAN magic packets. wake parses the MAC and builds the packet, then sendFrom sends
 * it to the requested broadcast from any IPv4 address. Next it goes from each of this machine's
 * own addresses to that address's directed broadcast, skipping broadcasts already used. sendPorts
 * decides the ports each send goes to, and directedBroadcasts lists the sources and targets.
 */
#include "network/wol_service.h"

#include "base/errors.h"
#include "network/magic_packet.h"
#include "network/network_identity.h"

#include <QHostAddress>
#include <QSet>
#include <QUdpSocket>

namespace lumivo {

namespace {

// One socket per source: bound to `local` on an ephemeral port, broadcast allowed (Qt enables
// SO_BROADCAST on every IPv4 UDP socket), closed when done.
void sendFrom(const QHostAddress& local, const QString& target, const QList<quint16>& ports, const QByteArray& packet)
{
    const QHostAddress address(target);
    // A host name or an IPv6 target is skipped without error.
    if (address.isNull() || address.protocol() != QAbstractSocket::IPv4Protocol)
        return;
    QUdpSocket socket;
    // A source that cannot be bound is skipped quietly, like any other network failure here.
    if (!socket.bind(local, 0))
        return;
    for (const quint16 port : ports)
        socket.writeDatagram(packet, address, port);
    socket.close();
}

} // namespace

QList<quint16> WolService::sendPorts(qint64 port)
{
    QList<quint16> ports;
    // Port 9 gives [9, 7], port 7 gives [7, 9], and 0 or 70000 gives [7, 9].
    for (const qint64 p : {port, qint64(7), qint64(9)})
        if (p >= 1 && p <= 65535 && !ports.contains(quint16(p)))
            ports.append(quint16(p));
    return ports;
}

QList<WolService::DirectedBroadcast> WolService::directedBroadcasts()
{
    QList<DirectedBroadcast> out;
    for (const NetInterface& iface : listInterfaces()) {
        if (iface.loopback)
            continue;
        for (const QHostAddress& address : iface.addresses) {
            if (address.protocol() != QAbstractSocket::IPv4Protocol || address.isLoopback() || address.isLinkLocal())
                continue;
            const quint32 ip = address.toIPv4Address();
            out.append({address.toString(), QHostAddress((ip & 0xFFFFFF00u) | 0xFFu).toString()});
        }
    }
    return out;
}

QCoro::Task<> WolService::wake(QString mac, QString broadcast, qint64 port)
{
    const std::optional<QByteArray> target = parseMac(mac);
    if (!target)
        throw ArgumentError(QStringLiteral("Invalid MAC address: ") + mac);
    const QByteArray packet = magicPacket(*target);
    const QList<quint16> ports = sendPorts(port);

    sendFrom(QHostAddress(QHostAddress::AnyIPv4), broadcast, ports, packet);
    // Seeded with the requested broadcast, compared as text, so no address is sent twice.
    QSet<QString> used{broadcast};
    for (const DirectedBroadcast& directed : directedBroadcasts()) {
        if (used.contains(directed.broadcast))
            continue;
        used.insert(directed.broadcast);
        sendFrom(QHostAddress(directed.from), directed.broadcast, ports, packet);
    }
    co_return;
}

} // namespace lumivo
