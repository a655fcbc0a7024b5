#include "session_lock.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace lumivo::host {

namespace {
// wakeScreen runs before every screenshot on the event loop: a slow bus must not hold it up.
constexpr int kBusTimeoutMs = 250;
} // namespace

bool sessionLocked()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return false;
    // "auto" is the caller's own session, or the user's display session when the caller has none.
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1/session/auto"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.login1.Session") << QStringLiteral("LockedHint");
    const QDBusMessage reply = bus.call(get, QDBus::Block, kBusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    return value.typeId() == QMetaType::Bool && value.toBool();
}

} // namespace lumivo::host
