// The macOS network facts: the readers of ifconfig, networksetup, pmset and sysctl output, and
// MacPlatform running those commands (fakes on PATH that print what macOS prints).
#include "platform/macos/mac_network_parsers.h"
#include "platform/macos/mac_platform.h"
#include "test_support.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace lumivo;
using namespace lumivo::macos;
using lumivo::test::FakeCommands;
using namespace Qt::StringLiterals;

namespace {

// `ifconfig -a` of a Mac mini on a cable: en0 is the Ethernet port, awdl0 and llw0 are the
// always-on Apple wireless links, utun0 a system tunnel without a status line.
const QByteArray kIfconfigMacMini = "lo0: flags=8049<UP,LOOPBACK,RUNNING,MULTICAST> mtu 16384\n"
                                    "\toptions=1203<RXCSUM,TXCSUM,TXSTATUS,SW_TIMESTAMP>\n"
                                    "\tinet 127.0.0.1 netmask 0xff000000 \n"
                                    "\tinet6 ::1 prefixlen 128 \n"
                                    "\tinet6 fe80::1%lo0 prefixlen 64 scopeid 0x1 \n"
                                    "\tnd6 options=201<PERFORMNUD,DAD>\n"
                                    "gif0: flags=8010<POINTOPOINT,MULTICAST> mtu 1280\n"
                                    "stf0: flags=0<> mtu 1280\n"
                                    "anpi0: flags=8863<UP,BROADCAST,SMART,RUNNING,SIMPLEX,MULTICAST> mtu 1500\n"
                                    "\toptions=400<CHANNEL_IO>\n"
                                    "\tether 62:3e:5f:8b:a1:07 \n"
                                    "\tinet6 fe80::603e:5fff:fe8b:a107%anpi0 prefixlen 64 scopeid 0x4 \n"
                                    "\tnd6 options=201<PERFORMNUD,DAD>\n"
                                    "\tmedia: none\n"
                                    "\tstatus: inactive\n"
                                    "en0: flags=8863<UP,BROADCAST,SMART,RUNNING,SIMPLEX,MULTICAST> mtu 1500\n"
                                    "\toptions=50b<RXCSUM,TXCSUM,VLAN_HWTAGGING,AV,CHANNEL_IO>\n"
                                    "\tether 3c:a6:f6:1e:52:9d \n"
                                    "\tinet6 fe80::1c6b:2e9f:7a3d:4b11%en0 prefixlen 64 secured scopeid 0x6 \n"
                                    "\tinet 192.168.0.23 netmask 0xffffff00 broadcast 192.168.0.255\n"
                                    "\tnd6 options=201<PERFORMNUD,DAD>\n"
                                    "\tmedia: autoselect (1000baseT <full-duplex>)\n"
                                    "\tstatus: active\n"
                                    "en1: flags=8863<UP,BROADCAST,SMART,RUNNING,SIMPLEX,MULTICAST> mtu 1500\n"
                                    "\toptions=400<CHANNEL_IO>\n"
                                    "\tether 3c:a6:f6:0b:77:c4 \n"
                                    "\tnd6 options=201<PERFORMNUD,DAD>\n"
                                    "\tmedia: autoselect (<unknown type>)\n"
                                    "\tstatus: inactive\n"
                                    "en2: flags=8963<UP,BROADCAST,SMART,RUNNING,PROMISC,SIMPLEX,MULTICAST> mtu 1500\n"
                                    "\toptions=460<TSO4,TSO6,CHANNEL_IO>\n"
                                    "\tether 36:8d:3a:c0:11:40 \n"
                                    "\tmedia: autoselect <full-duplex>\n"
                                    "\tstatus: inactive\n"
                                    "bridge0: flags=8863<UP,BROADCAST,SMART,RUNNING,SIMPLEX,MULTICAST> mtu 1500\n"
                                    "\toptions=63<RXCSUM,TXCSUM,TSO4,TSO6>\n"
                                    "\tether 36:8d:3a:c0:11:40 \n"
                                    "\tConfiguration:\n"
                                    "\t\tid 0:0:0:0:0:0 priority 0 hellotime 0 fwddelay 0\n"
                                    "\t\tmaxage 0 holdcnt 0 proto stp maxaddr 100 timeout 1200\n"
                                    "\t\troot id 0:0:0:0:0:0 priority 0 ifcost 0 port 0\n"
                                    "\t\tipfilter disabled flags 0x0\n"
                                    "\tmember: en2 flags=3<LEARNING,DISCOVER>\n"
                                    "\t        ifmaxaddr 0 port 7 priority 0 path cost 0\n"
                                    "\tnd6 options=201<PERFORMNUD,DAD>\n"
                                    "\tmedia: <unknown type>\n"
                                    "\tstatus: inactive\n"
                                    "awdl0: flags=8943<UP,BROADCAST,RUNNING,PROMISC,SIMPLEX,MULTICAST> mtu 1500\n"
                                    "\toptions=400<CHANNEL_IO>\n"
                                    "\tether 7e:91:0c:4d:e2:5f \n"
                                    "\tinet6 fe80::7c91:cff:fe4d:e25f%awdl0 prefixlen 64 scopeid 0xa \n"
                                    "\tnd6 options=201<PERFORMNUD,DAD>\n"
                                    "\tmedia: autoselect\n"
                                    "\tstatus: active\n"
                                    "llw0: flags=8863<UP,BROADCAST,SMART,RUNNING,SIMPLEX,MULTICAST> mtu 1500\n"
                                    "\toptions=400<CHANNEL_IO>\n"
                                    "\tether 7e:91:0c:4d:e2:5f \n"
                                    "\tinet6 fe80::7c91:cff:fe4d:e25f%llw0 prefixlen 64 scopeid 0xb \n"
                                    "\tnd6 options=201<PERFORMNUD,DAD>\n"
                                    "\tmedia: autoselect\n"
                                    "\tstatus: active\n"
                                    "utun0: flags=8051<UP,POINTOPOINT,RUNNING,MULTICAST> mtu 1380\n"
                                    "\tinet6 fe80::5b3a:9e2d:31c7:e0aa%utun0 prefixlen 64 scopeid 0xc \n"
                                    "\tnd6 options=201<PERFORMNUD,DAD>\n";

// `ifconfig en0` on the same machine.
const QByteArray kIfconfigEn0 = "en0: flags=8863<UP,BROADCAST,SMART,RUNNING,SIMPLEX,MULTICAST> mtu 1500\n"
                                "\toptions=50b<RXCSUM,TXCSUM,VLAN_HWTAGGING,AV,CHANNEL_IO>\n"
                                "\tether 3c:a6:f6:1e:52:9d \n"
                                "\tinet6 fe80::1c6b:2e9f:7a3d:4b11%en0 prefixlen 64 secured scopeid 0x6 \n"
                                "\tinet 192.168.0.23 netmask 0xffffff00 broadcast 192.168.0.255\n"
                                "\tnd6 options=201<PERFORMNUD,DAD>\n"
                                "\tmedia: autoselect (1000baseT <full-duplex>)\n"
                                "\tstatus: active\n";

// `networksetup -listallhardwareports` on the same Mac mini.
const QByteArray kPortsMacMini = "\n"
                                 "Hardware Port: Ethernet\n"
                                 "Device: en0\n"
                                 "Ethernet Address: 3c:a6:f6:1e:52:9d\n"
                                 "\n"
                                 "Hardware Port: Thunderbolt Bridge\n"
                                 "Device: bridge0\n"
                                 "Ethernet Address: 36:8d:3a:c0:11:40\n"
                                 "\n"
                                 "Hardware Port: Wi-Fi\n"
                                 "Device: en1\n"
                                 "Ethernet Address: 3c:a6:f6:0b:77:c4\n"
                                 "\n"
                                 "Hardware Port: Thunderbolt 1\n"
                                 "Device: en2\n"
                                 "Ethernet Address: 36:8d:3a:c0:11:40\n"
                                 "\n"
                                 "VLAN Configurations\n"
                                 "===================\n";

// One interface block as ifconfig prints it, with the given status line.
QByteArray ifconfigBlock(const char* name, const char* status)
{
    // Only the name and the status text vary. Every block shares one set of flags and one ether
    // address, so a parser can tell blocks apart only by name and status.
    return QByteArray(name) + ": flags=8863<UP,BROADCAST,SMART,RUNNING,SIMPLEX,MULTICAST> mtu 1500\n"
                              "\toptions=400<CHANNEL_IO>\n"
                              "\tether 3c:a6:f6:0b:77:c4 \n"
                              "\tnd6 options=201<PERFORMNUD,DAD>\n"
                              "\tmedia: autoselect\n"
                              "\tstatus: " + status + "\n";
}

// A `networksetup -listallhardwareports` listing of the given (port, device) pairs.
QByteArray portListing(std::initializer_list<std::pair<const char*, const char*>> ports)
{
    // Opens with an empty line and closes with the VLAN trailer, as kPortsMacMini does. Every port
    // gets the same Ethernet address.
    QByteArray text = "\n";
    for (const auto& [port, device] : ports)
        text += QByteArray("Hardware Port: ") + port + "\nDevice: " + device +
                "\nEthernet Address: 3c:a6:f6:0b:77:c4\n\n";
    return text + "VLAN Configurations\n===================\n";
}

} // namespace

TEST(MacNetworkParsers, EtherAddressIsTheFirstOneUpperCased)
{
    // For a single interface, the result is its ether line, upper-cased.
    EXPECT_EQ(parseEtherAddress(QString::fromUtf8(kIfconfigEn0)), u"3C:A6:F6:1E:52:9D");
    // Without an interface argument ifconfig lists every interface; lo0 has no ether line.
    EXPECT_EQ(parseEtherAddress(QString::fromUtf8(kIfconfigMacMini)), u"62:3E:5F:8B:A1:07");
    EXPECT_EQ(parseEtherAddress(QStringLiteral("lo0: flags=8049<UP,LOOPBACK,RUNNING,MULTICAST> mtu 16384\n"
                                               "\tinet 127.0.0.1 netmask 0xff000000 \n")),
              std::nullopt);
    // FireWire shows a 64-bit lladdr, not an ether line.
    EXPECT_EQ(parseEtherAddress(QStringLiteral("fw0: flags=8863<UP,BROADCAST,SMART,RUNNING,SIMPLEX,MULTICAST> "
                                               "mtu 4078\n\tlladdr 00:3e:e1:ff:fe:c5:6a:f4 \n")),
              std::nullopt);
    // Empty text gives no address.
    EXPECT_EQ(parseEtherAddress(QString()), std::nullopt);
}

TEST(MacNetworkParsers, HardwarePortsKeepOutputOrder)
{
    // The four ports come back in listing order, as device then port name. The blank lines and the
    // VLAN trailer add nothing.
    const QList<HardwarePort> expected = {{u"en0"_s, u"Ethernet"_s},
                                          {u"bridge0"_s, u"Thunderbolt Bridge"_s},
                                          {u"en1"_s, u"Wi-Fi"_s},
                                          {u"en2"_s, u"Thunderbolt 1"_s}};
    EXPECT_EQ(parseHardwarePorts(QString::fromUtf8(kPortsMacMini)), expected);

    // A device before any port is ignored; a device listed again keeps its place and takes the
    // later name; padding and carriage returns are trimmed.
    const QString odd = QStringLiteral("Device: en9\r\n"
                                       "  Hardware Port:   USB 10/100/1000 LAN  \r\n"
                                       "Device:  en7 \r\n"
                                       "Hardware Port: Wi-Fi\r\n"
                                       "Device: en0\r\n"
                                       "Hardware Port: USB LAN\r\n"
                                       "Device: en7\r\n");
    // en9 comes before any Hardware Port line and is dropped. en7 first appears under USB
    // 10/100/1000 LAN and keeps that first position, but takes the name USB LAN from its second
    // listing.
    const QList<HardwarePort> oddExpected = {{u"en7"_s, u"USB LAN"_s}, {u"en0"_s, u"Wi-Fi"_s}};
    EXPECT_EQ(parseHardwarePorts(odd), oddExpected);
}

TEST(MacNetworkParsers, ActiveInterfacesFromStatusLines)
{
    // Only blocks whose status line reads active count: en0, awdl0 and llw0. utun0 has no status
    // line, and bridge0, en1, en2 and anpi0 are inactive.
    EXPECT_EQ(parseActiveInterfaces(QString::fromUtf8(kIfconfigMacMini)),
              (QStringList{u"en0"_s, u"awdl0"_s, u"llw0"_s}));

    // An empty line does not end a block; a header without a colon (or starting with one) names
    // no interface, so its status line counts for nobody.
    const QString edge = QStringLiteral("en5: flags=8863<UP> mtu 1500\n"
                                        "\n"
                                        "\tstatus: active\n"
                                        "garbage without colon\n"
                                        "\tstatus: active\n"
                                        ":odd: flags=0<> mtu 0\n"
                                        " status: active\n"
                                        "en6: flags=8863<UP> mtu 1500\n"
                                        "    status: active\n");
    // en5's status line follows an empty line and still counts. After the colon-less header, and
    // after :odd:, no interface is named, so those status lines are dropped. en6's status is
    // indented with spaces rather than a tab and counts.
    EXPECT_EQ(parseActiveInterfaces(edge), (QStringList{u"en5"_s, u"en6"_s}));
}

TEST(MacNetworkParsers, LinkJudgement)
{
    // Each case runs the ports listing and the ifconfig text through their parsers, then hands
    // both to judgeLink together with the addressed interfaces.
    struct Case {
        const char* name;
        QByteArray ports;
        QByteArray ifconfig;
        QStringList addressed;
        const char* linkType;
        const char* evidence;
    };
    // A port takes part when ifconfig reports it active or it is addressed, and each such port
    // enters the evidence as device=port in listing order. Thunderbolt Bridge and Thunderbolt 1
    // are listed but decide nothing. A wired port wins even after an active Wi-Fi. Bluetooth,
    // iPhone, iPad and tether ports never make a link. An idle, unaddressed port such as en1 in
    // the first case, or an address with no port such as utun3, adds nothing.
    const Case cases[] = {
        {"Wi-Fi active, Ethernet idle and unaddressed",
         portListing({{"Ethernet", "en1"}, {"Wi-Fi", "en0"}}),
         ifconfigBlock("en1", "inactive") + ifconfigBlock("en0", "active"), {u"en0"_s}, "wireless", "en0=Wi-Fi"},
        {"Thunderbolt Bridge and Thunderbolt 1 are skipped",
         portListing({{"Thunderbolt Bridge", "bridge0"}, {"Thunderbolt 1", "en1"}, {"Wi-Fi", "en0"}}),
         ifconfigBlock("bridge0", "active") + ifconfigBlock("en1", "active") + ifconfigBlock("en0", "active"), {},
         "wireless", "bridge0=Thunderbolt Bridge, en1=Thunderbolt 1, en0=Wi-Fi"},
        {"Thunderbolt Ethernet Slot 1 is a cable",
         portListing({{"Wi-Fi", "en0"}, {"Thunderbolt Ethernet Slot 1", "en9"}}),
         ifconfigBlock("en0", "active") + ifconfigBlock("en9", "active"), {}, "wired",
         "en0=Wi-Fi, en9=Thunderbolt Ethernet Slot 1"},
        {"USB Ethernet after an active Wi-Fi still wins",
         portListing({{"Wi-Fi", "en0"}, {"USB 10/100/1000 LAN", "en7"}}),
         ifconfigBlock("en0", "active") + ifconfigBlock("en7", "active"), {u"en0"_s}, "wired",
         "en0=Wi-Fi, en7=USB 10/100/1000 LAN"},
        {"phone, Bluetooth and tethering never count",
         portListing({{"Bluetooth PAN", "en6"}, {"iPhone USB", "en8"}, {"iPad USB", "en10"}, {"USB Tether", "en11"}}),
         ifconfigBlock("en6", "active") + ifconfigBlock("en10", "active"), {u"en8"_s, u"en11"_s}, "unknown",
         "en6=Bluetooth PAN, en8=iPhone USB, en10=iPad USB, en11=USB Tether"},
        {"an addressed port counts without a status line; later ports are still evidence",
         portListing({{"Ethernet", "en0"}, {"Wi-Fi", "en1"}}),
         ifconfigBlock("en0", "inactive") + ifconfigBlock("en1", "active"), {u"en0"_s}, "wired",
         "en0=Ethernet, en1=Wi-Fi"},
        {"older systems call Wi-Fi AirPort", portListing({{"AirPort", "en1"}}), ifconfigBlock("en1", "active"), {},
         "wireless", "en1=AirPort"},
        {"nothing active or addressed", kPortsMacMini, ifconfigBlock("en0", "inactive"), {u"utun3"_s}, "unknown",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LinkDetection d = judgeLink(parseHardwarePorts(QString::fromUtf8(c.ports)),
                                          parseActiveInterfaces(QString::fromUtf8(c.ifconfig)), c.addressed);
        EXPECT_EQ(d.linkType, QLatin1String(c.linkType));
        EXPECT_EQ(d.evidence, QLatin1String(c.evidence));
        EXPECT_FALSE(d.evidence.isNull()) << "a judged link always has an evidence text";
    }
}

TEST(MacNetworkParsers, WakeOnMagicPacketFromPmset)
{
    // QString::arg fills %1 with the womp value, 1 or 0, in the checks below.
    const char* desktop = "System-wide power settings:\n"
                          "Currently in use:\n"
                          " standby              0\n"
                          " Sleep On Power Button 1\n"
                          " autorestart          0\n"
                          " hibernatefile        /var/vm/sleepimage\n"
                          " powernap             1\n"
                          " networkoversleep     0\n"
                          " disksleep            10\n"
                          " sleep                0 (sleep prevented by caffeinate, powerd)\n"
                          " ttyskeepawake        1\n"
                          " displaysleep         10\n"
                          " tcpkeepalive         1\n"
                          " womp                 %1\n";
    // A laptop on battery has no womp line.
    const char* battery = "System-wide power settings:\n"
                          "Currently in use:\n"
                          " standby              1\n"
                          " Sleep On Power Button 1\n"
                          " hibernatefile        /var/vm/sleepimage\n"
                          " powernap             0\n"
                          " networkoversleep     0\n"
                          " disksleep            10\n"
                          " sleep                1\n"
                          " hibernatemode        3\n"
                          " ttyskeepawake        1\n"
                          " displaysleep         2\n"
                          " tcpkeepalive         1\n"
                          " lowpowermode         0\n";
    // womp 1 reads as armed and womp 0 as not_armed. With no womp line, as in the battery listing,
    // or with no text at all, the answer is unknown.
    EXPECT_EQ(parseWakeOnMagicPacket(QString::fromLatin1(desktop).arg(1)), u"armed");
    EXPECT_EQ(parseWakeOnMagicPacket(QString::fromLatin1(desktop).arg(0)), u"not_armed");
    EXPECT_EQ(parseWakeOnMagicPacket(QString::fromLatin1(battery)), u"unknown");
    EXPECT_EQ(parseWakeOnMagicPacket(QString()), u"unknown");
}

TEST(MacNetworkParsers, ChassisFromModel)
{
    // The three MacBook models are laptops, with or without a trailing newline. Macmini, iMac and
    // MacPro are desktops, and blank or whitespace-only text is unknown.
    const std::pair<const char*, const char*> cases[] = {
        {"MacBookPro18,3\n", "laptop"}, {"MacBookAir10,1\n", "laptop"}, {"MacBook10,1", "laptop"},
        {"Macmini9,1\n", "desktop"},    {"iMac21,1\n", "desktop"},      {"MacPro7,1\n", "desktop"},
        {"  \n", "unknown"},            {"", "unknown"},
    };
    for (const auto& [model, chassis] : cases)
        EXPECT_EQ(chassisFromModel(QString::fromLatin1(model)), QLatin1String(chassis)) << model;
}

// MacPlatform itself, with fakes of the macOS commands first on PATH.
class MacPlatformCommands : public ::testing::Test {
protected:
    // Declared before mac, so the fakes exist before MacPlatform is built and outlive it.
    FakeCommands fakes;
    MacPlatform mac;
};

TEST_F(MacPlatformCommands, DetectLinkRunsNetworksetupThenIfconfig)
{
    fakes.add(u"networksetup"_s, kPortsMacMini);
    fakes.add(u"ifconfig"_s, kIfconfigMacMini);

    // With en0 addressed, only en0 takes part. bridge0, en1 and en2 are inactive and unaddressed,
    // and awdl0 and llw0 are active but are not hardware ports, so the evidence is en0=Ethernet
    // alone.
    const LinkDetection d = test::run(mac.detectLink({u"en0"_s}));

    EXPECT_EQ(d.linkType, u"wired");
    EXPECT_EQ(d.evidence, u"en0=Ethernet");
    // Each command runs once: networksetup with -listallhardwareports and ifconfig with -a.
    EXPECT_EQ(fakes.calls(u"networksetup"_s), (QList<QStringList>{{u"-listallhardwareports"_s}}));
    EXPECT_EQ(fakes.calls(u"ifconfig"_s), (QList<QStringList>{{u"-a"_s}}));
}

TEST_F(MacPlatformCommands, DetectLinkFailuresAnswerUnknownWithoutEvidence)
{
    {
        // PATH holds only the fakes folder, which has no networksetup yet, so the command cannot
        // be started.
        test::ScopedEnv onlyFakes("PATH", QFile::encodeName(fakes.dir())); // no networksetup at all
        const LinkDetection d = test::run(mac.detectLink({u"en0"_s}));
        EXPECT_EQ(d.linkType, u"unknown");
        // A failed detection leaves the evidence null, unlike judgeLink's empty but non-null text
        // when no port qualifies.
        EXPECT_TRUE(d.evidence.isNull());
    }
    fakes.add(u"networksetup"_s, kPortsMacMini);
    // networksetup now succeeds, but ifconfig prints an error and fails with 1. The answer is
    // still unknown with null evidence.
    fakes.add(u"ifconfig"_s, "ifconfig: ioctl (SIOCGIFCONF): Invalid argument\n", 1);
    {
        const LinkDetection d = test::run(mac.detectLink({u"en0"_s}));
        EXPECT_EQ(d.linkType, u"unknown");
        EXPECT_TRUE(d.evidence.isNull());
    }
    // The reverse case: networksetup fails with 4 while ifconfig prints the full listing. Either
    // failure alone makes the whole detection unknown.
    fakes.add(u"networksetup"_s, "** Error: Unable to find item in network database.\n", 4);
    fakes.add(u"ifconfig"_s, kIfconfigMacMini);
    {
        const LinkDetection d = test::run(mac.detectLink({u"en0"_s}));
        EXPECT_EQ(d.linkType, u"unknown");
        EXPECT_TRUE(d.evidence.isNull());
    }
}

TEST_F(MacPlatformCommands, HardwareAddressAsksIfconfigForTheInterface)
{
    fakes.add(u"ifconfig"_s, kIfconfigEn0);
    // A named interface runs ifconfig with that name, and an empty name runs it with no arguments.
    // Both read the first ether line of the same output.
    EXPECT_EQ(test::run(mac.hardwareAddress(u"en0"_s)), u"3C:A6:F6:1E:52:9D");
    EXPECT_EQ(test::run(mac.hardwareAddress(QString())), u"3C:A6:F6:1E:52:9D");
    EXPECT_EQ(fakes.calls(u"ifconfig"_s), (QList<QStringList>{{u"en0"_s}, {}}));

    fakes.add(u"ifconfig"_s, "", 1); // "ifconfig: interface en9 does not exist" goes to stderr
    // A failing ifconfig gives no address rather than an error.
    EXPECT_EQ(test::run(mac.hardwareAddress(u"en9"_s)), std::nullopt);
}

TEST_F(MacPlatformCommands, WakeOnLanAndChassisCommands)
{
    {
        test::ScopedEnv onlyFakes("PATH", QFile::encodeName(fakes.dir())); // no pmset at all
        // With no pmset on PATH, the reading is unknown.
        EXPECT_EQ(test::run(mac.detectWolArmed({})), u"unknown");
    }
    fakes.add(u"pmset"_s, "System-wide power settings:\nCurrently in use:\n"
                           " disksleep            10\n sleep                1\n womp                 1\n");
    EXPECT_EQ(test::run(mac.detectWolArmed({})), u"armed");
    // pmset is run exactly once, with -g, and its womp line decides the answer.
    EXPECT_EQ(fakes.calls(u"pmset"_s), (QList<QStringList>{{u"-g"_s}}));

    fakes.add(u"sysctl"_s, "MacBookPro18,3\n");
    EXPECT_EQ(test::run(mac.detectChassis()), u"laptop");
    // The model comes from sysctl -n hw.model, and a MacBook model gives laptop.
    EXPECT_EQ(fakes.calls(u"sysctl"_s), (QList<QStringList>{{u"-n"_s, u"hw.model"_s}}));
    fakes.add(u"sysctl"_s, "", 1); // "sysctl: unknown oid 'hw.model'" goes to stderr
    // A failing sysctl gives unknown.
    EXPECT_EQ(test::run(mac.detectChassis()), u"unknown");
}

TEST_F(MacPlatformCommands, OpenExternalUrlPassesTheUrlAsOneArgument)
{
    fakes.addScript(u"open"_s, "exit 0\n"); // nothing left to run once the test has its answer
    // The ampersand and the space must not split the URL; the fake has to receive it whole, as a
    // single argument.
    const QString url = QStringLiteral("http://192.168.0.1/cgi-bin/login?lang=ko&x=1 2");
    mac.openExternalUrl(url);
    EXPECT_TRUE(test::waitUntil([&] { return !fakes.calls(u"open"_s).isEmpty(); }));
    EXPECT_EQ(fakes.calls(u"open"_s), (QList<QStringList>{{url}}));
}
