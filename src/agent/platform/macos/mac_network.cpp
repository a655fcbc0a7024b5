#include "base/process.h"
#include "platform/macos/mac_network_parsers.h"
#include "platform/macos/mac_platform.h"

namespace lumivo {
namespace {

using namespace std::chrono_literals;

// These commands answer in milliseconds; one that hangs must not hold up the health report,
// which waits for the link facts.
constexpr auto kCommandTimeLimit = 10s;

} // namespace

// Argument lists below are named before each co_await: GCC 12 rejects a braced list inside one.

QCoro::Task<std::optional<QString>> MacPlatform::hardwareAddress(const QString& iface)
{
    const QStringList arguments = iface.isEmpty() ? QStringList{} : QStringList{iface};
    const std::optional<QString> output =
        co_await commandOutput(QStringLiteral("ifconfig"), arguments, kCommandTimeLimit);
    if (!output)
        co_return std::nullopt;
    co_return macos::parseEtherAddress(*output);
}

QCoro::Task<LinkDetection> MacPlatform::detectLink(const QStringList& addressedInterfaces)
{
    // The list is copied before the first wait: the caller's may be gone when this resumes.
    const QStringList addressed = addressedInterfaces;
    // A null evidence tells the caller that no adapter was judged.
    const LinkDetection failed{QStringLiteral("unknown"), QString()};

    const QStringList listPorts{QStringLiteral("-listallhardwareports")};
    const std::optional<QString> ports =
        co_await commandOutput(QStringLiteral("networksetup"), listPorts, kCommandTimeLimit);
    if (!ports)
        co_return failed;
    const QStringList listAll{QStringLiteral("-a")};
    const std::optional<QString> interfaces =
        co_await commandOutput(QStringLiteral("ifconfig"), listAll, kCommandTimeLimit);
    if (!interfaces)
        co_return failed;

    co_return macos::judgeLink(macos::parseHardwarePorts(*ports), macos::parseActiveInterfaces(*interfaces), addressed);
}

QCoro::Task<QString> MacPlatform::detectWolArmed(QStringList)
{
    const QStringList settings{QStringLiteral("-g")};
    const std::optional<QString> output = co_await commandOutput(QStringLiteral("pmset"), settings, kCommandTimeLimit);
    co_return output ? macos::parseWakeOnMagicPacket(*output) : QStringLiteral("unknown");
}

QCoro::Task<QString> MacPlatform::detectChassis()
{
    const QStringList model{QStringLiteral("-n"), QStringLiteral("hw.model")};
    const std::optional<QString> output = co_await commandOutput(QStringLiteral("sysctl"), model, kCommandTimeLimit);
    co_return output ? macos::chassisFromModel(*output) : QStringLiteral("unknown");
}

void MacPlatform::openExternalUrl(const QString& url) { startDetached(QStringLiteral("open"), {url}); }

} // namespace lumivo
