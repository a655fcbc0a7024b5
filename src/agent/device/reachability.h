#pragma once
// Whether the internet answers: a TCP connection to any of a few well-known addresses.
#include <QList>
#include <QString>
#include <chrono>

#include <qcorotask.h>

namespace lumivo {

inline constexpr char kDefaultReachabilityTargets[] = "1.1.1.1:443,8.8.8.8:53";
inline constexpr std::chrono::seconds kReachabilityConnectLimit{3};

struct HostPort {
    QString host;
    quint16 port = 0;
    bool operator==(const HostPort&) const = default;
};

// "host:port" items separated by commas or spaces ("[v6]:port" for IPv6); unreadable items are
// skipped; an empty setting, or one without a readable item, gives the defaults.
QList<HostPort> parseReachabilityTargets(const QString& setting);

// Tries the targets in order, each with the connect limit (on the agent clock); true at the first
// connection, which is closed at once.
QCoro::Task<bool> anyTargetConnects(QList<HostPort> targets);

} // namespace lumivo
