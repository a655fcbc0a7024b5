#include "platform/platform.h"
#include "base/agent_config.h"
#include "platform/platform_override.h"

#if defined(Q_OS_MACOS) || defined(__APPLE__)
#include "platform/macos/mac_platform.h"
using NativePlatform = lumivo::MacPlatform;
#else
#include "platform/linux/linux_platform.h"
using NativePlatform = lumivo::LinuxPlatform;
#endif

namespace lumivo {
namespace {
Platform* g_override = nullptr;
}

Platform& platform()
{
    if (g_override)
        return *g_override;
    static NativePlatform native;
    return native;
}

void overridePlatform(Platform* replacement) { g_override = replacement; }

std::optional<QString> supportDir()
{
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        return std::nullopt;
    return platform().supportDir(home);
}

QString configFolder() { return appDir(supportDir()); }

} // namespace lumivo
