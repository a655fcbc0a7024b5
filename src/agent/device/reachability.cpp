/*
 * Turns a targets setting into host/port pairs and probes them with plain TCP connects, one target
 * at a time. Each connect is bounded by the connect limit, measured on the agent clock. The probe
 * socket is aborted as soon as the outcome is known, so no data is exchanged.
 */
#include "device/reachability.h"

#include "base/clock.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <qcorosignal.h>

namespace lumivo {

namespace {

std::optional<HostPort> parseTarget(const QString& item)
{
    // The last colon splits host from port, so "[::1]:443" gives "[::1]" and 443 before the
    // brackets are stripped. A colon at index 0 (empty host) or no colon (-1) rejects the item.
    const qsizetype colon = item.lastIndexOf(u':');
    if (colon <= 0)
        return std::nullopt;
    QString host = item.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const uint port = item.mid(colon + 1).toUInt(&ok);
    // Port 0 and values above 65535 are dropped before the narrowing cast to quint16.
    if (!ok || port == 0 || port > 65535 || host.isEmpty())
        return std::nullopt;
    return HostPort{host, static_cast<quint16>(port)};
}

QList<HostPort> parseItems(const QString& setting)
{
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    QList<HostPort> targets;
    for (const QString& item : setting.split(separators, Qt::SkipEmptyParts))
        if (const std::optional<HostPort> target = parseTarget(item))
            targets << *target;
    return targets;
}

// Connected, refused or out of time, whichever comes first.
QCoro::Task<bool> connects(HostPort target)
{
    QTcpSocket socket;
    const qint64 deadline =
        AgentClock::instance().monotonicMs() + AgentClock::instance().scaled(kReachabilityConnectLimit).count();
    socket.connectToHost(target.host, target.port);
    while (socket.state() != QAbstractSocket::ConnectedState && socket.state() != QAbstractSocket::UnconnectedState) {
        // The time left is recomputed every round. A state change such as a lookup finishing wakes
        // the loop without ending the attempt, and the whole attempt must still fit one deadline.
        const qint64 left = deadline - AgentClock::instance().monotonicMs();
        if (left <= 0)
            break;
        const auto changed = co_await qCoro(&socket, &QAbstractSocket::stateChanged, std::chrono::milliseconds(left));
        if (!changed)
            break;
    }
    const bool connected = socket.state() == QAbstractSocket::ConnectedState;
    socket.abort();
    co_return connected;
}

} // namespace

QList<HostPort> parseReachabilityTargets(const QString& setting)
{
    QList<HostPort> targets = parseItems(setting);
    if (targets.isEmpty())
        targets = parseItems(QString::fromLatin1(kDefaultReachabilityTargets));
    return targets;
}

QCoro::Task<bool> anyTargetConnects(QList<HostPort> targets)
{
    for (const HostPort& target : targets) {
        const bool connected = co_await connects(target);
        if (connected)
            co_return true;
    }
    co_return false;
}

} // namespace lumivo
