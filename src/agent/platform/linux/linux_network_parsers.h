#pragma once
// Readers of the Linux firmware facts that come as text: the SMBIOS chassis code. Pure
// functions, tested with real outputs.
#include <QString>

namespace lumivo::linux_desktop {

// "laptop", "desktop" or "unknown" from the SMBIOS chassis type in
// /sys/class/dmi/id/chassis_type.
QString chassisFromSmbiosType(const QString& chassisTypeText);

} // namespace lumivo::linux_desktop
