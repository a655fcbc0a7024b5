#include "platform/linux/sleep_inhibitors.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>

#include <qcorosignal.h>

namespace lumivo {
namespace {

// Both services answer at once; one that hangs must not hold the sleep status for long.
constexpr int kCallLimitMs = 5000;

const QString kWho = QStringLiteral("Lumivo Remote Agent");
const QString kWhy = QStringLiteral("Unattended exhibit PC: remote management needs it awake");

QCoro::Task<QDBusMessage> call(QDBusConnection connection, QDBusMessage message)
{
    if (!connection.isConnected())
        co_return message.createErrorReply(QDBusError::Disconnected, QStringLiteral("no bus"));
    QDBusPendingCall pending = connection.asyncCall(message, kCallLimitMs);
    QDBusPendingCallWatcher watcher(pending);
    if (!pending.isFinished())
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    QDBusMessage reply = pending.reply();
    co_return reply;
}

// A service that is not there at all, as opposed to one that refused.
bool isAbsent(const QDBusMessage& reply)
{
    const QString name = reply.errorName();
    return name == QDBusError::errorString(QDBusError::ServiceUnknown) ||
           name == QDBusError::errorString(QDBusError::Disconnected) ||
           name == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner") ||
           name == QDBusError::errorString(QDBusError::UnknownObject);
}

} // namespace

SleepInhibitors::SleepInhibitors(QDBusConnection systemBus, QDBusConnection sessionBus)
    : m_system(std::move(systemBus)), m_session(std::move(sessionBus))
{}

void SleepInhibitors::connectBuses()
{
    if (!m_system)
        m_system = QDBusConnection::systemBus();
    if (!m_session) {
        // Without an address or the per-user socket there is no session bus; asking for one
        // anyway would make libdbus try to launch one.
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        const bool known = !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ||
                           (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")));
        m_session = known ? QDBusConnection::sessionBus() : QDBusConnection(QStringLiteral("lumivo-no-session-bus"));
    }
}

QCoro::Task<> SleepInhibitors::hold()
{
    // A second caller while the first asks finds the answers the first one gets.
    if (m_asking)
        co_return;
    m_asking = true;
    connectBuses();
    try {
        if (m_logind != State::Held)
            co_await holdLogind();
        if (m_screenSaver != State::Held)
            co_await holdScreenSaver();
    } catch (...) {
        m_asking = false;
        throw;
    }
    m_asking = false;
}

QCoro::Task<> SleepInhibitors::holdLogind()
{
    QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    request << QStringLiteral("idle:sleep") << kWho << kWhy << QStringLiteral("block");
    const QDBusMessage reply = co_await call(*m_system, request);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        const auto lock = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().constFirst());
        if (lock.isValid()) {
            m_logindLock = lock;
            m_logind = State::Held;
            co_return;
        }
    }
    m_logind = isAbsent(reply) ? State::Absent : State::Refused;
}

QCoro::Task<> SleepInhibitors::holdScreenSaver()
{
    QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Inhibit"));
    request << kWho << kWhy;
    const QDBusMessage reply = co_await call(*m_session, request);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        bool ok = false;
        const uint cookie = reply.arguments().constFirst().toUInt(&ok);
        if (ok) {
            m_screenSaverCookie = cookie;
            m_screenSaver = State::Held;
            co_return;
        }
    }
    m_screenSaver = isAbsent(reply) ? State::Absent : State::Refused;
}

} // namespace lumivo
