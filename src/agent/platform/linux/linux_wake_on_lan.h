#pragma once
// Whether an adapter wakes the machine on a magic packet, asked of the kernel: the ethtool netlink
// family first (readable without privileges), the SIOCETHTOOL ioctl where the kernel has no
// netlink family (it needs CAP_NET_ADMIN). No child process, no ethtool installed.
#include <QString>

namespace lumivo::linux_desktop {

enum class WakeOnLanReading {
    Armed,        // magic packets wake the machine
    NotArmed,     // the adapter could, but is not set to
    NotSupported, // the driver has no Wake-on-LAN at all (veth, most virtual adapters)
    NoSuchDevice,
    Unreadable, // refused or failed otherwise
};

// Reads in the calling thread's network namespace; answers within about a second.
WakeOnLanReading readWakeOnLan(const QString& iface);

// "armed", "not_armed" or "unknown" (anything the kernel could not tell).
QString wakeOnLanText(WakeOnLanReading reading);

} // namespace lumivo::linux_desktop
