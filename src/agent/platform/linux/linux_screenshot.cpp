#include "base/errors.h"
#include "platform/linux/linux_platform.h"

namespace lumivo {

QCoro::Task<> LinuxPlatform::captureScreenToFile(const QString&, std::optional<DisplayRect>, double)
{
    // The X11 host captures every display itself; there is no command-line tool to fall back on
    // that every Linux desktop has, so say so rather than hand back an empty picture.
    throw StateError(QStringLiteral("no command-line screen capture on this system"));
    co_return;
}

} // namespace lumivo
