#pragma once
// UPnP discovery of the site's internet gateway device: who made it and which model it is.
#include <QHostAddress>
#include <QString>
#include <optional>

#include <qcorotask.h>

namespace lumivo {

// Where SSDP searches are sent.
struct SsdpGroup {
    QHostAddress address{QStringLiteral("239.255.255.250")};
    quint16 port = 1900;
};

// "239.255.255.250:1900", "239.255.255.250" (port 1900) or none when not an IPv4 address.
std::optional<SsdpGroup> parseSsdpGroup(const QString& text);

// The search for an internet gateway device, exactly as UPnP devices expect it.
QByteArray ssdpSearchMessage();

struct RouterIdentity {
    QString title;  // the page title or the UPnP model name, "" when none
    QString vendor; // a vendor id or "unknown"
};

// Sends one search and listens up to 2 s for an answer whose LOCATION is on `gateway`; answers
// pointing at any other host are not followed. Reads that description and names the maker and
// model. None when nothing usable answered.
QCoro::Task<std::optional<RouterIdentity>> ssdpRouterInfo(QString gateway, SsdpGroup group);

} // namespace lumivo
