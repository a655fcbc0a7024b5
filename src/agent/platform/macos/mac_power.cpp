#include "base/process.h"
#include "platform/macos/mac_platform.h"

namespace lumivo {

bool MacPlatform::startPower(PowerAction action)
{
    const QString script = action == PowerAction::Shutdown ? QStringLiteral("tell app \"System Events\" to shut down")
                                                           : QStringLiteral("tell app \"System Events\" to restart");
    return startDetached(QStringLiteral("osascript"), {QStringLiteral("-e"), script});
}

} // namespace lumivo
