// The default gateway and its MAC: macOS's route, netstat and arp (fakes on PATH print what macOS
// prints, and the exact argument lists are checked) and the Linux kernel tables under /proc.
#include "platform/linux/linux_platform.h"
#include "platform/linux/linux_route_table.h"
#include "platform/macos/mac_platform.h"
#include "platform/macos/mac_route_parsers.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumivo;
using lumivo::test::FakeCommands;
using namespace Qt::StringLiterals;

namespace {

// Output of `route -n get default` with a gateway line, whose value the parser returns.
const QByteArray kRouteGetDefault = "   route to: default\n"
                                    "destination: default\n"
                                    "       mask: default\n"
                                    "    gateway: 192.168.0.1\n"
                                    "  interface: en0\n"
                                    "      flags: <UP,GATEWAY,DONE,STATIC,PRCLONING,GLOBAL>\n"
                                    " recvpipe  sendpipe  ssthresh  rtt,msec    rttvar  hopcount      mtu     expire\n"
                                    "       0         0         0         0         0         0      1500         0 \n";

// On a VPN the default route goes through the tunnel and names no address.
const QByteArray kRouteGetVpn = "   route to: default\n"
                                "destination: default\n"
                                "       mask: default\n"
                                "  interface: utun4\n"
                                "      flags: <UP,DONE,CLONING,STATIC>\n";

// Output of `netstat -rn -f inet` whose first default row goes through the tunnel with a link#
// gateway; the expected answer is the en0 row's address, so a link# entry never counts as the
// gateway.
const QByteArray kNetstatRoutes = "Routing tables\n"
                                  "\n"
                                  "Internet:\n"
                                  "Destination        Gateway            Flags               Netif Expire\n"
                                  "default            link#22            UCSg                utun4       \n"
                                  "default            192.168.35.1       UGScIg                en0       \n"
                                  "127                127.0.0.1          UCS                   lo0       \n"
                                  "192.168.35         link#6             UCS                   en0      !\n"
                                  "192.168.35.1/32    link#6             UCS                   en0      !\n";

// A single `arp -a` line whose MAC has single-digit octets, which the expected result keeps
// unpadded but upper-cased.
const QByteArray kArpGateway = "? (192.168.0.1) at 0:1a:2b:3c:4d:5e on en0 ifscope [ethernet]\n";

// /proc/net/route of a laptop on Wi-Fi and cable: two default routes, the cable's metric lower.
const QByteArray kProcRoute = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
                              "wlan0\t00000000\t0102A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                              "eth0\t00000000\t014DA8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                              "eth0\t004DA8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n";

// In /proc/net/arp, flags 0x2 mark a complete entry; the 0x0 entry with an all-zero address must
// yield no MAC.
const QByteArray kProcArp = "IP address       HW type     Flags       HW address            Mask     Device\n"
                            "192.168.77.20    0x1         0x0         00:00:00:00:00:00     *        eth0\n"
                            "192.168.77.1     0x1         0x2         02:77:00:00:0a:01     *        eth0\n";

} // namespace

// The macOS parsers on plain text: a missing gateway gives nullopt, and an arp answer without a
// usable MAC gives an empty string.
TEST(MacGateway, ReadersOfRouteNetstatAndArp)
{
    EXPECT_EQ(macos::parseRouteGetGateway(QString::fromUtf8(kRouteGetDefault)), u"192.168.0.1"_s);
    EXPECT_EQ(macos::parseRouteGetGateway(QString::fromUtf8(kRouteGetVpn)), std::nullopt);
    EXPECT_EQ(macos::parseNetstatDefaultGateway(QString::fromUtf8(kNetstatRoutes)), u"192.168.35.1"_s);
    EXPECT_EQ(macos::parseNetstatDefaultGateway(u"Routing tables\n\nInternet:\n"_s), std::nullopt);
    // Octets are upper-cased and keep their printed width.
    EXPECT_EQ(macos::parseArpMac(QString::fromUtf8(kArpGateway), u"192.168.0.1"_s), u"0:1A:2B:3C:4D:5E"_s);
    // Dashes between octets become colons.
    EXPECT_EQ(macos::parseArpMac(u"? (10.0.0.1) at a0-b1-c2-d3-e4-f5 on en0\n"_s, u"10.0.0.1"_s),
              u"A0:B1:C2:D3:E4:F5"_s);
    // Both an incomplete entry and a missing entry give an empty string.
    EXPECT_EQ(macos::parseArpMac(u"? (192.168.0.1) at (incomplete) on en0 ifscope [ethernet]\n"_s, u"192.168.0.1"_s),
              QString());
    EXPECT_EQ(macos::parseArpMac(u"192.168.0.1 (192.168.0.1) -- no entry\n"_s, u"192.168.0.1"_s), QString());
}

// FakeCommands puts fake route, netstat and arp commands on PATH. Each add sets that command's
// output and exit status, and calls() returns the argument lists the command received.
TEST(MacGateway, RunsTheCommandsWithTheirExactArguments)
{
    FakeCommands fakes;
    MacPlatform mac;
    fakes.add(u"route"_s, kRouteGetDefault);
    fakes.add(u"netstat"_s, kNetstatRoutes);
    fakes.add(u"arp"_s, kArpGateway);
    EXPECT_EQ(test::run(mac.defaultGateway()), u"192.168.0.1"_s);
    EXPECT_EQ(fakes.calls(u"route"_s), (QList<QStringList>{{u"-n"_s, u"get"_s, u"default"_s}}));
    // When route names a gateway, netstat is not run at all.
    EXPECT_TRUE(fakes.calls(u"netstat"_s).isEmpty());
    EXPECT_EQ(test::run(mac.gatewayMac(u"192.168.0.1"_s)), u"0:1A:2B:3C:4D:5E"_s);
    EXPECT_EQ(fakes.calls(u"arp"_s), (QList<QStringList>{{u"-a"_s, u"192.168.0.1"_s}}));

    // route names no address: the routing table decides.
    fakes.add(u"route"_s, kRouteGetVpn);
    // Without a gateway line from route, defaultGateway falls back to the netstat table and takes
    // the default row that has an address.
    EXPECT_EQ(test::run(mac.defaultGateway()), u"192.168.35.1"_s);
    EXPECT_EQ(fakes.calls(u"netstat"_s), (QList<QStringList>{{u"-rn"_s, u"-f"_s, u"inet"_s}}));

    // Both fail: no gateway; arp fails: no MAC.
    fakes.add(u"route"_s, "route: writing to routing socket: not in table\n", 1);
    fakes.add(u"netstat"_s, "", 1);
    fakes.add(u"arp"_s, "", 1);
    // Neither source yields an address, so the result is nullopt rather than an error.
    EXPECT_EQ(test::run(mac.defaultGateway()), std::nullopt);
    EXPECT_EQ(test::run(mac.gatewayMac(u"192.168.0.1"_s)), QString());
}

// Linux reads the kernel's route and arp tables: first the pure readers on text, then
// LinuxPlatform on files under a chosen proc root.
TEST(LinuxGateway, KernelTables)
{
    using namespace lumivo::linux_desktop;
    // Of the two default routes, eth0's wins because its metric of 100 is lower than wlan0's 600.
    EXPECT_EQ(defaultGatewayFromRouteTable(QString::fromUtf8(kProcRoute)), u"192.168.77.1"_s);
    // A header with no rows gives no gateway.
    EXPECT_EQ(defaultGatewayFromRouteTable(u"Iface\tDestination\tGateway\n"_s), std::nullopt);
    // A default route without a gateway (a point-to-point tunnel) names no router.
    EXPECT_EQ(defaultGatewayFromRouteTable(u"Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\n"
                                           "tun0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n"_s),
              std::nullopt);
    // The MAC comes back upper-cased.
    EXPECT_EQ(macFromArpTable(QString::fromUtf8(kProcArp), u"192.168.77.1"_s), u"02:77:00:00:0A:01"_s);
    EXPECT_EQ(macFromArpTable(QString::fromUtf8(kProcArp), u"192.168.77.20"_s), QString()); // incomplete
    EXPECT_EQ(macFromArpTable(QString::fromUtf8(kProcArp), u"192.168.77.2"_s), QString());

    // A temporary directory laid out like /proc, holding net/route and net/arp.
    QTemporaryDir proc;
    ASSERT_TRUE(QDir(proc.path()).mkpath(u"net"_s));
    const auto write = [&](const char* name, const QByteArray& text) {
        QFile file(proc.path() + u"/net/"_s + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write("route", kProcRoute);
    write("arp", kProcArp);
    LinuxPlatform kernel;
    // From here the platform reads its tables under this root instead of the system's /proc.
    kernel.setProcRoot(proc.path());
    EXPECT_EQ(test::run(kernel.defaultGateway()), u"192.168.77.1"_s);
    EXPECT_EQ(test::run(kernel.gatewayMac(u"192.168.77.1"_s)), u"02:77:00:00:0A:01"_s);
    // A root without the tables gives nullopt and an empty MAC, not a failure.
    kernel.setProcRoot(proc.path() + u"/missing"_s);
    EXPECT_EQ(test::run(kernel.defaultGateway()), std::nullopt);
    EXPECT_EQ(test::run(kernel.gatewayMac(u"192.168.77.1"_s)), QString());
}
