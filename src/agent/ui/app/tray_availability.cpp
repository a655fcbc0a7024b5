/*
 * Asks the session bus whether a StatusNotifier watcher is registered and, through that watcher,
 * whether a host that shows status-area icons is registered.
 */
#include "ui/app/tray_availability.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>

namespace lumivo::ui {

bool desktopOffersTray()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // No session bus, or no bus interface to query, counts as no tray.
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QString watcherName = QStringLiteral("org.kde.StatusNotifierWatcher");
    if (!bus.interface()->isServiceRegistered(watcherName))
        return false;
    QDBusInterface watcher(watcherName, QStringLiteral("/StatusNotifierWatcher"), watcherName, bus);
    // A failed property read gives an invalid QVariant, which reads as false.
    return watcher.property("IsStatusNotifierHostRegistered").toBool();
}

} // namespace lumivo::ui
