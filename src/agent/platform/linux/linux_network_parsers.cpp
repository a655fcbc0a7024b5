#include "platform/linux/linux_network_parsers.h"

namespace lumivo::linux_desktop {

QString chassisFromSmbiosType(const QString& chassisTypeText)
{
    bool ok = false;
    const int code = chassisTypeText.trimmed().toInt(&ok);
    if (!ok)
        return QStringLiteral("unknown");
    switch (code) {
    case 8:  // portable
    case 9:  // laptop
    case 10: // notebook
    case 14: // sub-notebook
    case 30: // tablet
    case 31: // convertible
    case 32: // detachable
        return QStringLiteral("laptop");
    case 3:  // desktop
    case 4:  // low-profile desktop
    case 5:  // pizza box
    case 6:  // mini tower
    case 7:  // tower
    case 13: // all-in-one
    case 15: // space-saving
    case 16: // lunch box
    case 17: // main server chassis
    case 23: // rack mount
    case 24: // sealed-case PC
    case 35: // mini PC
    case 36: // stick PC
        return QStringLiteral("desktop");
    default:
        return QStringLiteral("unknown");
    }
}

} // namespace lumivo::linux_desktop
