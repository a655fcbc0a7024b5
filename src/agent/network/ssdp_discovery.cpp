/*
 * Asks the LAN for an internet gateway device over SSDP and, when the default gateway itself
 * answers, reads its UPnP description to name the vendor. A bound UDP socket sends one M-SEARCH
 * and listens until an answer points to an HTTP location on the gateway, or until the scaled
 * listen time ends. The socket closes before the description is fetched through routerFetch.
 * parseSsdpGroup reads the configured group address and port used for the send.
 */
#include "network/ssdp_discovery.h"

#include "base/clock.h"
#include "network/router_fetch.h"
#include "network/router_pages.h"
#include "network/router_vendors.h"

#include <QDeadlineTimer>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QUrl>
#include <qcorosignal.h>

namespace lumivo {
namespace {

using namespace std::chrono_literals;

// The wait passes through the agent clock's scaling.
constexpr auto kListenTime = 2s;
// Longer answers are cut: a real one is a few hundred bytes.
constexpr qint64 kMaxAnswerBytes = 8 * 1024;

// A location is followed only when it is a web page on the gateway itself: a LAN device must not
// make the agent fetch from another host.
std::optional<QUrl> gatewayLocation(const QString& answer, const QString& gateway)
{
    const std::optional<QString> location = ssdpLocation(answer);
    if (!location)
        return std::nullopt;
    // StrictMode rejects a malformed location rather than repairing it. A host given under another
    // name than the gateway string fails the comparison below.
    const QUrl url(*location, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"http" || url.host() != gateway)
        return std::nullopt;
    return url;
}

} // namespace

std::optional<SsdpGroup> parseSsdpGroup(const QString& text)
{
    // At most one colon is allowed, so "address" or "address:port" pass. A text with several
    // colons returns no value, and the IPv4 check below rejects other addresses.
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    if (parts.size() > 2)
        return std::nullopt;
    SsdpGroup group;
    group.address = QHostAddress(parts[0]);
    if (group.address.protocol() != QAbstractSocket::IPv4Protocol)
        return std::nullopt;
    // Without a port part, group.port keeps its default.
    if (parts.size() == 2) {
        bool ok = false;
        const uint port = parts[1].toUInt(&ok);
        // toUInt failing, 0, or anything over 65535 returns no value, and the caller then keeps
        // the default group.
        if (!ok || port == 0 || port > 65535)
            return std::nullopt;
        group.port = static_cast<quint16>(port);
    }
    return group;
}

QByteArray ssdpSearchMessage()
{
    // The ST line asks only for internet gateway devices, and MX 1 asks them to answer within a
    // second. The HOST line is fixed even when a different group is configured.
    return QByteArrayLiteral("M-SEARCH * HTTP/1.1\r\n"
                             "HOST: 239.255.255.250:1900\r\n"
                             "MAN: \"ssdp:discover\"\r\n"
                             "MX: 1\r\n"
                             "ST: urn:schemas-upnp-org:device:InternetGatewayDevice:1\r\n"
                             "\r\n");
}

QCoro::Task<std::optional<RouterIdentity>> ssdpRouterInfo(QString gateway, SsdpGroup group)
{
    std::optional<QUrl> location;
    {
        QUdpSocket socket;
        // Port 0 takes any free port. Answers come back to it as unicast, so the socket needs no
        // group membership.
        if (!socket.bind(QHostAddress::AnyIPv4, 0))
            co_return std::nullopt;
        // A TTL of 1 keeps the search on the local segment.
        socket.setSocketOption(QAbstractSocket::MulticastTtlOption, 1);
        if (socket.writeDatagram(ssdpSearchMessage(), group.address, group.port) < 0)
            co_return std::nullopt;

        QDeadlineTimer deadline(AgentClock::instance().scaled(kListenTime));
        // Answers are read until one yields a usable location. Answers from other devices, or ones
        // whose location is not on the gateway, leave location empty and the loop goes on.
        while (!location && !deadline.hasExpired()) {
            if (!socket.hasPendingDatagrams()) {
                // QCoro's waitForReadyRead wants a connected socket; this one is only bound.
                const auto left = std::chrono::milliseconds(deadline.remainingTime());
                // The wait is capped at the deadline's remaining time. An empty result means it
                // timed out, and the loop ends without a location.
                const std::optional<std::tuple<>> ready = co_await qCoro(&socket, &QUdpSocket::readyRead, left);
                if (!ready)
                    break;
            }
            while (!location && socket.hasPendingDatagrams()) {
                // An answer longer than kMaxAnswerBytes is cut, so a LOCATION line past the cut is
                // lost.
                const QNetworkDatagram datagram = socket.receiveDatagram(kMaxAnswerBytes);
                location = gatewayLocation(QString::fromUtf8(datagram.data()), gateway);
            }
        }
    }
    if (!location)
        co_return std::nullopt;

    const std::optional<QString> description = co_await routerFetch(*location);
    if (!description)
        co_return std::nullopt;
    const UpnpDevice device = parseUpnpDevice(*description);
    RouterIdentity identity;
    // Manufacturer and model are joined with a space, so a key can match in either. The title
    // prefers the model and falls back to the manufacturer, which may also be "".
    identity.vendor = detectRouterVendor(device.manufacturer + QLatin1Char(' ') + device.modelName);
    identity.title = device.modelName.isEmpty() ? device.manufacturer : device.modelName;
    co_return identity;
}

} // namespace lumivo
