// Which backend serves this session: a Wayland compositor that offers screen copy and virtual
// input (wlroots: sway, cage, labwc, wayfire), else the X server (also Xwayland under a compositor
// that lacks them), else none. Both are built in; the choice is made at every start.
#include "backends/wayland/wayland_host.h"
#include "backends/x11/x11_backend.h"
#include "base/host_backend_info.h"
#include "host_backend.h"

namespace lumivo::host {

void prepareBackend()
{
    x11::prepareX11();
}

std::unique_ptr<Backend> openBackend(HostChannel& channel)
{
    QString waylandWhy;
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        wayland::WaylandHost::Opened opened = wayland::WaylandHost::open();
        if (opened.host) {
            opened.host->registerMethods(channel);
            setHostBackendInfo({QStringLiteral("wayland"), QString::fromStdString(opened.why)});
            return std::move(opened.host);
        }
        waylandWhy = QString::fromStdString(opened.why) + QStringLiteral("; ");
    }
    const QString display = qEnvironmentVariable("DISPLAY");
    if (!display.isEmpty()) {
        if (std::unique_ptr<Backend> backend = x11::openX11(channel)) {
            setHostBackendInfo({QStringLiteral("x11"), waylandWhy + QStringLiteral("X server on %1").arg(display)});
            return backend;
        }
        waylandWhy += QStringLiteral("no X server answers on %1; ").arg(display);
    }
    setHostBackendInfo({QStringLiteral("headless"),
                        waylandWhy + (waylandWhy.isEmpty() ? QStringLiteral("no display: neither WAYLAND_DISPLAY nor "
                                                                            "DISPLAY is set")
                                                           : QStringLiteral("nothing to capture or type into"))});
    return nullptr;
}

} // namespace lumivo::host
