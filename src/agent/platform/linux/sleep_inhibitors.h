#pragma once
// The standard "stay awake" requests of a Linux desktop, held while the agent runs: logind's
// idle and sleep inhibitor on the system bus (kept as long as its file descriptor is open) and the
// session's screen-saver inhibit (org.freedesktop.ScreenSaver, which GNOME, KDE, Xfce's power
// manager and light-locker honour; kept as long as the agent's bus connection lives). Masked sleep
// targets and X blanking alone do not stop a desktop power manager or screen locker.
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QString>

#include <optional>
#include <qcorotask.h>

namespace lumivo {

class SleepInhibitors {
public:
    enum class State {
        Absent,  // no such service on this machine (or no bus at all)
        Held,    // the agent holds the inhibitor
        Refused, // the service exists and said no, or did not answer
    };

    // The system and session buses of the process, connected at the first hold().
    SleepInhibitors() = default;
    // Other buses (tests start their own).
    SleepInhibitors(QDBusConnection systemBus, QDBusConnection sessionBus);

    // Asks for every inhibitor not held yet; what a service refused is asked again next time.
    QCoro::Task<> hold();

    State logind() const { return m_logind; }
    State screenSaver() const { return m_screenSaver; }

private:
    QCoro::Task<> holdLogind();
    QCoro::Task<> holdScreenSaver();

    void connectBuses();

    std::optional<QDBusConnection> m_system;
    std::optional<QDBusConnection> m_session;
    State m_logind = State::Absent;
    State m_screenSaver = State::Absent;
    QDBusUnixFileDescriptor m_logindLock;
    std::optional<uint> m_screenSaverCookie;
    bool m_asking = false;
};

} // namespace lumivo
