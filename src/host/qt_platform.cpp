#include "qt_platform.h"

#include <QDir>
#include <QLibraryInfo>

namespace lumivo::host {

namespace {

bool waylandPluginInstalled()
{
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    return !platforms.entryList({QStringLiteral("libqwayland-*.so")}, QDir::Files).isEmpty();
}

} // namespace

QString chooseQtPlatform()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return {};
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    if (!wayland) {
        if (!x11)
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return {};
    }
    if (waylandPluginInstalled()) {
        // Qt tries each in turn: a compositor that refuses the window still leaves the agent running.
        qputenv("QT_QPA_PLATFORM", x11 ? "wayland;xcb;offscreen" : "wayland;offscreen");
        return {};
    }
    qputenv("QT_QPA_PLATFORM", x11 ? "xcb;offscreen" : "offscreen");
    return x11 ? QStringLiteral("Qt's Wayland platform plugin is not installed (Debian package qt6-wayland): the "
                                "window runs on X11 through Xwayland")
               : QStringLiteral("Qt's Wayland platform plugin is not installed (Debian package qt6-wayland) and "
                                "there is no X server: the agent runs without a visible window");
}

} // namespace lumivo::host
