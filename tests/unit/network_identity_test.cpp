// Network identity: the choices made over the interface list (local address, physical LAN address,
// addressed interfaces) and the caches of the link facts, run against MacPlatform with fakes of
// the macOS commands on PATH.
#include "core/clock.h"
#include "core/delays.h"
#include "network/network_identity.h"
#include "platform/macos/mac_platform.h"
#include "platform/platform_override.h"
#include "test_support.h"

#include <functional>
#include <gtest/gtest.h>

using namespace lumivo;
using lumivo::test::FakeCommands;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Builds a NetInterface whose fields are taken in the order name, addresses, loopback flag; each
// address text goes through QHostAddress, so a scoped IPv6 text such as fe80::1%en0 keeps its
// scope.
NetInterface iface(const char* name, std::initializer_list<const char*> addresses, bool loopback = false)
{
    NetInterface result{QString::fromLatin1(name), {}, loopback};
    for (const char* address : addresses)
        result.addresses.append(QHostAddress(QString::fromLatin1(address)));
    return result;
}

// The loopback interface as macOS names it, with IPv4, IPv6 and link-local loopback addresses and
// the loopback flag set, so cases can check it is passed over even when it is listed first.
NetInterface loopback() { return iface("lo0", {"127.0.0.1", "::1", "fe80::1%lo0"}, true); }

// Turns a case's nullptr into std::nullopt, so a table can write "no answer" and still compare
// with the optional text that localIp returns.
std::optional<QString> text(const char* value)
{
    return value ? std::optional(QString::fromLatin1(value)) : std::nullopt;
}

} // namespace

// isPhysicalLanAddress takes dotted IPv4 texts of exactly four parts and turns away carrier-grade
// NAT (first part 100, second part 64 to 127), 169.254 link-local and IPv6.
TEST(NetworkIdentityAddresses, PhysicalLanAddressRules)
{
    const std::pair<const char*, bool> cases[] = {
        {"192.168.0.23", true},   {"10.0.0.8", true},         {"172.16.5.4", true},
        {"100.128.0.1", true},    {"100.63.255.255", true},   {"100.64.0.1", false},
        {"100.100.1.2", false},   {"100.127.255.254", false}, {"169.254.10.20", false},
        {"fd00::2", false},       {"1.2.3", false},           {"1.2.3.4.5", false},
        {"", false},              {"a.b.c.d", true},          {"100.x.1.1", true},
        {"100.64x.1.1", true},
    };
    for (const auto& [ip, expected] : cases)
        EXPECT_EQ(isPhysicalLanAddress(QString::fromLatin1(ip)), expected) << ip;
}

// localIp walks the interfaces in list order and answers the first address that is neither
// loopback nor link-local, skipping an interface flagged loopback whatever it carries; unlike
// physicalLan it takes global IPv6 and VPN addresses.
TEST(NetworkIdentityAddresses, LocalIpIsTheFirstListedAddress)
{
    struct Case {
        const char* name;
        QList<NetInterface> interfaces;
        const char* expected;
    };
    // Each row lists interfaces in the order the walk sees them; an expected nullptr means localIp
    // answers nothing.
    const Case cases[] = {
        {"no interfaces", {}, nullptr},
        {"loopback only", {loopback()}, nullptr},
        {"IPv6 link-local listed first is skipped",
         {loopback(), iface("en0", {"fe80::1c6b:2e9f:7a3d:4b11%en0", "192.168.0.23"})}, "192.168.0.23"},
        {"IPv4 link-local and tunnel link-local are skipped",
         {loopback(), iface("utun0", {"fe80::5b3a:9e2d:31c7:e0aa%utun0"}), iface("en0", {"169.254.3.4", "10.0.0.8"})},
         "10.0.0.8"},
        {"a global IPv6 address counts", {loopback(), iface("en0", {"2001:db8::5", "192.168.0.23"})}, "2001:db8::5"},
        {"a VPN listed first wins", {loopback(), iface("utun3", {"100.100.1.2"}), iface("en0", {"192.168.0.23"})},
         "100.100.1.2"},
        {"the loopback interface is skipped whole",
         {iface("lo", {"127.0.0.1", "10.255.0.1"}, true), iface("eth0", {"192.0.2.2"})}, "192.0.2.2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(localIp(c.interfaces), text(c.expected)) << c.name;
}

// physicalLan answers the first interface, by name and address, that is not a virtual adapter and
// carries a physical LAN IPv4 address.
TEST(NetworkIdentityAddresses, PhysicalLanSkipsVirtualAdapters)
{
    // Each of these names marks a VPN, tunnel or virtual adapter; the walk goes on to en0.
    const char* virtualNames[] = {"tailscale0",
                                  "WireGuard Tunnel",
                                  "wg0",
                                  "utun4",
                                  "vEthernet (Default Switch)",
                                  "Hyper-V Virtual Ethernet Adapter",
                                  "VMware Network Adapter VMnet8",
                                  "VirtualBox Host-Only Network",
                                  "ZeroTier One [8056c2e21c]",
                                  "Hamachi",
                                  "OpenVPN Data Channel Offload",
                                  "TAP-Windows Adapter V9",
                                  "tun0",
                                  "Loopback Pseudo-Interface 1"};
    for (const char* name : virtualNames) {
        const QList<NetInterface> interfaces = {iface(name, {"192.168.56.1"}), iface("en0", {"10.0.0.8"})};
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(physicalLan(interfaces), (PhysicalLan{u"en0"_s, u"10.0.0.8"_s})) << name;
    }

    struct Case {
        const char* name;
        QList<NetInterface> interfaces;
        std::optional<PhysicalLan> expected;
    };
    // The address rules apply per address, so the walk can pass over one address and take the next
    // on the same adapter, or pass over a whole adapter; with nothing left it answers nullopt.
    const Case cases[] = {
        {"carrier-grade NAT on a physical adapter is passed over",
         {iface("en0", {"100.64.1.1"}), iface("en1", {"192.168.1.5"})}, PhysicalLan{u"en1"_s, u"192.168.1.5"_s}},
        {"IPv6 is passed over within the same adapter",
         {iface("eth0", {"fd00::2", "192.0.2.2"})}, PhysicalLan{u"eth0"_s, u"192.0.2.2"_s}},
        {"only link-local and IPv6", {iface("en0", {"169.254.3.4", "2001:db8::5"})}, std::nullopt},
        {"loopback only", {loopback()}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(physicalLan(c.interfaces), c.expected) << c.name;
}

// addressedInterfaces keeps, in list order, the names of interfaces with at least one address that
// is neither loopback nor link-local: en1 has none and bridge0 only 169.254, while utun3 stays
// although physicalLan would refuse its carrier-grade NAT address.
TEST(NetworkIdentityAddresses, AddressedInterfacesHaveAListedAddress)
{
    const QList<NetInterface> interfaces = {
        loopback(),
        iface("utun0", {"fe80::5b3a:9e2d:31c7:e0aa%utun0"}),
        iface("en0", {"fe80::1c6b:2e9f:7a3d:4b11%en0", "192.168.0.23"}),
        iface("en1", {}),
        iface("bridge0", {"169.254.77.1"}),
        iface("utun3", {"100.100.1.2"}),
        iface("en5", {"2001:db8::1"}),
    };
    EXPECT_EQ(addressedInterfaces(interfaces), (QStringList{u"en0"_s, u"utun3"_s, u"en5"_s}));
}

namespace {

// networksetup output made of blank-line separated blocks; the Device line ties en0 to the
// Ethernet hardware port, which is what gives "wired" and the evidence en0=Ethernet.
const QByteArray kPorts = "\n"
                          "Hardware Port: Ethernet\n"
                          "Device: en0\n"
                          "Ethernet Address: 3c:a6:f6:1e:52:9d\n"
                          "\n"
                          "Hardware Port: Wi-Fi\n"
                          "Device: en1\n"
                          "Ethernet Address: 3c:a6:f6:0b:77:c4\n"
                          "\n"
                          "VLAN Configurations\n"
                          "===================\n";

// What both `ifconfig -a` and `ifconfig en0` print here (en0 is the only Ethernet-like block).
const QByteArray kIfconfig = "lo0: flags=8049<UP,LOOPBACK,RUNNING,MULTICAST> mtu 16384\n"
                             "\toptions=1203<RXCSUM,TXCSUM,TXSTATUS,SW_TIMESTAMP>\n"
                             "\tinet 127.0.0.1 netmask 0xff000000 \n"
                             "\tinet6 ::1 prefixlen 128 \n"
                             "\tinet6 fe80::1%lo0 prefixlen 64 scopeid 0x1 \n"
                             "\tnd6 options=201<PERFORMNUD,DAD>\n"
                             "en0: flags=8863<UP,BROADCAST,SMART,RUNNING,SIMPLEX,MULTICAST> mtu 1500\n"
                             "\toptions=50b<RXCSUM,TXCSUM,VLAN_HWTAGGING,AV,CHANNEL_IO>\n"
                             "\tether 3c:a6:f6:1e:52:9d \n"
                             "\tinet6 fe80::1c6b:2e9f:7a3d:4b11%en0 prefixlen 64 secured scopeid 0x6 \n"
                             "\tinet 192.168.0.23 netmask 0xffffff00 broadcast 192.168.0.255\n"
                             "\tnd6 options=201<PERFORMNUD,DAD>\n"
                             "\tmedia: autoselect (1000baseT <full-duplex>)\n"
                             "\tstatus: active\n";

// pmset output whose womp line ends in the given digit; '1' reads as "armed" and '0' as
// "not_armed" in the tests below.
QByteArray pmsetWithWomp(char value)
{
    return QByteArray("System-wide power settings:\n"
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
                      " womp                 ") +
           value + '\n';
}

} // namespace

// The caches, with MacPlatform as the platform and the macOS commands faked on PATH.
class NetworkIdentityCaches : public ::testing::Test {
protected:
    void SetUp() override
    {
        overridePlatform(&mac);
        setInterfaceListForTests(QList<NetInterface>{loopback(), iface("en0", {"192.168.0.23"})});
        identity.resetCaches();
        fakes.add(u"networksetup"_s, kPorts);
        fakes.add(u"ifconfig"_s, kIfconfig);
        fakes.add(u"pmset"_s, pmsetWithWomp('1'));
        fakes.add(u"sysctl"_s, "Macmini9,1\n");
    }
    // Undoes SetUp in reverse and resets AgentClock, so time moved forward in one test does not
    // age the next test's caches.
    void TearDown() override
    {
        overridePlatform(nullptr);
        setInterfaceListForTests(std::nullopt);
        identity.resetCaches();
        AgentClock::instance().reset();
    }

    // How many times the named fake ran, counted from the calls FakeCommands recorded.
    qsizetype runs(const char* command) const { return fakes.calls(QString::fromLatin1(command)).size(); }

    FakeCommands fakes;
    MacPlatform mac;
    NetworkIdentity& identity = NetworkIdentity::instance();
};

TEST_F(NetworkIdentityCaches, LinkTypeIsDetectedOncePer110Seconds)
{
    // linkEvidence names the device and hardware port the answer came from, as read from kPorts.
    EXPECT_EQ(test::run(identity.linkType()), u"wired");
    EXPECT_EQ(identity.linkEvidence(), u"en0=Ethernet");
    EXPECT_EQ(test::run(identity.linkType()), u"wired");
    EXPECT_EQ(runs("networksetup"), 1);

    // A second of margin: real time runs on under the moved clock.
    AgentClock::instance().advance(109s);
    test::run(identity.linkType());
    EXPECT_EQ(runs("networksetup"), 1);
    EXPECT_EQ(runs("ifconfig"), 1);

    // 109 s plus 1 s brings the cache to 110 s old, so networksetup and ifconfig both run again.
    AgentClock::instance().advance(1s);
    test::run(identity.linkType());
    EXPECT_EQ(runs("networksetup"), 2);
    EXPECT_EQ(runs("ifconfig"), 2);
}

TEST_F(NetworkIdentityCaches, ConcurrentCallersShareOneDetection)
{
    // Tasks start at once and stop at their first wait: the second finds the first one running.
    QCoro::Task<QString> first = identity.linkType();
    QCoro::Task<QString> second = identity.linkType();
    QCoro::Task<QString> firstWol = identity.wolArmed();
    QCoro::Task<QString> secondWol = identity.wolArmed();
    // The tasks are run in reverse order of creation; whichever runs first, both take the answer
    // of the single detection.
    EXPECT_EQ(test::run(std::move(second)), u"wired");
    EXPECT_EQ(test::run(std::move(first)), u"wired");
    EXPECT_EQ(test::run(std::move(secondWol)), u"armed");
    EXPECT_EQ(test::run(std::move(firstWol)), u"armed");
    EXPECT_EQ(runs("networksetup"), 1);
    EXPECT_EQ(runs("pmset"), 1);
}

// utun0 holds only an IPv6 link-local address and en0 only 169.254, so no interface is addressed
// and linkType answers "unknown" before running any command, leaving the evidence empty.
TEST_F(NetworkIdentityCaches, NoAddressedInterfaceAnswersUnknownWithoutCommands)
{
    setInterfaceListForTests(QList<NetInterface>{loopback(), iface("utun0", {"fe80::5b3a:9e2d:31c7:e0aa%utun0"}),
                                                 iface("en0", {"169.254.3.4"})});
    EXPECT_EQ(test::run(identity.linkType()), u"unknown");
    EXPECT_EQ(runs("networksetup"), 0);
    EXPECT_EQ(runs("ifconfig"), 0);
    EXPECT_EQ(identity.linkEvidence(), u"");
}

TEST_F(NetworkIdentityCaches, AFailedDetectionKeepsTheLastEvidence)
{
    EXPECT_EQ(test::run(identity.linkType()), u"wired");

    // networksetup is now faked to fail with no output, and advancing by delays::linkTypeCache
    // ends the cached answer so the next read runs the commands again.
    fakes.add(u"networksetup"_s, "", 1);
    AgentClock::instance().advance(delays::linkTypeCache);
    EXPECT_EQ(test::run(identity.linkType()), u"unknown");
    // The answer falls back to "unknown" while the evidence of the last success stays.
    EXPECT_EQ(identity.linkEvidence(), u"en0=Ethernet");

    // With only loopback left there is no addressed interface; that too leaves the evidence as it
    // was.
    setInterfaceListForTests(QList<NetInterface>{loopback()});
    AgentClock::instance().advance(delays::linkTypeCache);
    EXPECT_EQ(test::run(identity.linkType()), u"unknown");
    EXPECT_EQ(identity.linkEvidence(), u"en0=Ethernet");
}

TEST_F(NetworkIdentityCaches, WolArmedIsDetectedOncePer300Seconds)
{
    EXPECT_EQ(test::run(identity.wolArmed()), u"armed");
    // The fake changes at once, yet until the 300 s cache runs out the stored "armed" is still
    // answered.
    fakes.add(u"pmset"_s, pmsetWithWomp('0'));

    AgentClock::instance().advance(299s);
    EXPECT_EQ(test::run(identity.wolArmed()), u"armed");
    EXPECT_EQ(runs("pmset"), 1);

    AgentClock::instance().advance(1s);
    EXPECT_EQ(test::run(identity.wolArmed()), u"not_armed");
    EXPECT_EQ(runs("pmset"), 2);
}

TEST_F(NetworkIdentityCaches, ChassisIsDetectedOncePerProcess)
{
    EXPECT_EQ(test::run(identity.chassisType()), u"desktop");
    fakes.add(u"sysctl"_s, "MacBookPro18,3\n");
    // Neither a different model from sysctl nor a day of clock time brings a second run.
    AgentClock::instance().advance(24h);
    EXPECT_EQ(test::run(identity.chassisType()), u"desktop");
    EXPECT_EQ(runs("sysctl"), 1);
}

// Every cached answer stays what was found, however often it is read from the cache (a cache
// that hands its stored value to co_return answers "" from the third read on).
TEST_F(NetworkIdentityCaches, EveryReadOfACacheGivesTheFoundValue)
{
    struct Case {
        const char* name;
        // read makes a new task on each call, so that each read has a task of its own to hand to
        // test::run.
        std::function<QCoro::Task<QString>()> read;
        const char* expected;
        const char* command;
    };
    const Case cases[] = {
        {"link type", [this] { return identity.linkType(); }, "wired", "networksetup"},
        {"wake-on-LAN", [this] { return identity.wolArmed(); }, "armed", "pmset"},
        {"chassis", [this] { return identity.chassisType(); }, "desktop", "sysctl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Four reads: the first runs the command and the other three come from the cache, covering
        // the third read that the note above names.
        for (int read = 1; read <= 4; ++read)
            EXPECT_EQ(test::run(c.read()), QString::fromLatin1(c.expected)) << "read " << read;
        EXPECT_EQ(runs(c.command), 1);
    }
}

// macAddress runs ifconfig on the interface carrying localIp's address, or with no argument when
// there is no local address, and gives the ether line of the output in upper case; kIfconfig
// serves both forms.
TEST_F(NetworkIdentityCaches, MacAddressIsReadFromTheInterfaceCarryingLocalIp)
{
    struct Case {
        const char* name;
        QList<NetInterface> interfaces;
        QStringList ifconfigArguments;
    };
    const Case cases[] = {
        {"en0 carries the address", {loopback(), iface("en0", {"fe80::1c6b:2e9f:7a3d:4b11%en0", "192.168.0.23"})},
         {u"en0"_s}},
        {"no address: ifconfig lists every interface", {loopback()}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // FakeCommands keeps its calls across cases, so each case counts from where the last one
        // left off.
        const qsizetype before = runs("ifconfig");
        EXPECT_EQ(test::run(macAddress(c.interfaces)), u"3C:A6:F6:1E:52:9D");
        const QList<QStringList> calls = fakes.calls(u"ifconfig"_s);
        ASSERT_EQ(calls.size(), before + 1);
        EXPECT_EQ(calls.last(), c.ifconfigArguments);
    }

    // The no-argument form reads the list set for tests, and is never cached.
    test::run(macAddress());
    test::run(macAddress());
    EXPECT_EQ(fakes.calls(u"ifconfig"_s).last(), QStringList{u"en0"_s});
    // Two calls from the cases plus these two make four: each call ran ifconfig, so nothing is
    // cached.
    EXPECT_EQ(runs("ifconfig"), 4);
}
