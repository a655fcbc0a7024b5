// What the macOS tools print, as the macOS platform reads it: ifconfig, networksetup, pmset,
// sysctl, route, netstat, arp, pgrep and df.
#include "fuzz_support.h"
#include "platform/macos/mac_network_parsers.h"
#include "platform/macos/mac_processes.h"
#include "platform/macos/mac_route_parsers.h"
#include "platform/macos/mac_sleep_status.h"

using namespace lumivo;

// The whole input is read once as UTF-8 text and handed to every macOS parser, so the same bytes
// reach each tool's reader whatever tool output they happen to resemble.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString output = fuzz::text(data, size);
    (void)macos::parseEtherAddress(output);
    const QList<macos::HardwarePort> ports = macos::parseHardwarePorts(output);
    // The same active list fills both of judgeLink's list arguments, so ports parsed from the text
    // are judged against interfaces named by that same text.
    const QStringList active = macos::parseActiveInterfaces(output);
    (void)macos::judgeLink(ports, active, active);
    (void)macos::parseWakeOnMagicPacket(output);
    (void)macos::chassisFromModel(output);
    (void)parseSleepDisabled(output);

    (void)macos::parseRouteGetGateway(output);
    // A gateway parsed from netstat-style text becomes the address parseArpMac looks up; when none
    // is found, the fixed fallback still lets the ARP reader run.
    const std::optional<QString> gateway = macos::parseNetstatDefaultGateway(output);
    (void)macos::parseArpMac(output, gateway.value_or(QStringLiteral("192.168.0.1")));

    (void)parsePgrepPid(output);
    (void)parseDfFreePercent(output);
    (void)escapeRegex(output);
    return 0;
}
