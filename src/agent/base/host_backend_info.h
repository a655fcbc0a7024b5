#pragma once
// Which display system the host serves (and why it chose it), set once by the host at start and
// shown in the start-up line and the health report, so a technician can see at a glance why a
// kiosk under Wayland or without a display cannot be watched.
#include <QString>

namespace lumivo {

struct HostBackendInfo {
    QString name;   // "wayland", "x11" or "headless"; empty until the host has chosen
    QString reason; // one English sentence
};

void setHostBackendInfo(HostBackendInfo info);
HostBackendInfo hostBackendInfo();

} // namespace lumivo
