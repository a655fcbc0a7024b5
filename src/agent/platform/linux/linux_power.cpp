#include "base/process.h"
#include "platform/linux/linux_platform.h"

namespace lumivo {

bool LinuxPlatform::startPower(PowerAction action)
{
    // logind lets the session's user power off a single-seat machine without a password.
    return startDetached(QStringLiteral("systemctl"),
                         {action == PowerAction::Shutdown ? QStringLiteral("poweroff") : QStringLiteral("reboot")});
}

} // namespace lumivo
