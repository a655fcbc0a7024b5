// The Linux network facts: adapter kinds read from a sysfs tree built like the kernel's, the
// Wake-on-LAN reading of the first wired adapter, the SMBIOS chassis code, and the cost of a
// round of link facts.
#include "core/clock.h"
#include "core/process.h"
#include "network/network_identity.h"
#include "platform/linux/linux_network_parsers.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/linux_sysfs_network.h"
#include "platform/linux/linux_wake_on_lan.h"
#include "platform/platform_override.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumivo;
using namespace lumivo::linux_desktop;
using lumivo::test::FakeCommands;
using namespace Qt::StringLiterals;

namespace {

// One network adapter as sysfs shows it.
struct Adapter {
    // Used as the adapter's folder name and in the uevent INTERFACE line. The tests expect
    // classification to follow the tree, not this name.
    const char* name;
    // Written to both the ifindex file and the uevent. Without a name, sysfsHardwareAddress is
    // expected to pick the lowest index among adapters that sit on a bus.
    int ifindex = 2;
    const char* address = "8c:16:45:2a:9e:01";
    const char* type = "1";                          // ARPHRD_ETHER
    const char* busPath = "pci0000:00/0000:00:1f.6"; // nullptr: a virtual adapter
    const char* driver = "e1000e";
    const char* devType = nullptr; // DEVTYPE in uevent
    const char* marker = nullptr;  // an entry only some kinds have: wireless, phy80211, bridge, tun_flags
};

// A sysfs tree in a temporary folder: class/net/<name> links into devices/…/net/<name> as in the
// kernel, with `device` and its `driver` links for adapters on a bus.
class FakeSysfs {
public:
    QString root() const { return m_dir.path(); }

    // Builds the adapter's folder under devices/ and fills its files. For bus adapters it then
    // adds the device and driver links, and last the class/net entry, so every adapter is reached
    // the way the kernel lays it out. Virtual adapters all share devices/virtual as their parent.
    void add(const Adapter& a)
    {
        const QString name = QString::fromLatin1(a.name);
        const QString device = a.busPath ? u"devices/"_s + QLatin1String(a.busPath) : u"devices/virtual"_s;
        const QString dir = device + u"/net/"_s + name;
        mkdir(dir);
        write(dir + u"/address"_s, a.address);
        write(dir + u"/ifindex"_s, QByteArray::number(a.ifindex));
        write(dir + u"/type"_s, a.type);
        // The DEVTYPE line is written only when devType is set, which here means kWireless,
        // kDocker and kModem.
        write(dir + u"/uevent"_s, QByteArray("INTERFACE=") + a.name + "\nIFINDEX=" + QByteArray::number(a.ifindex) +
                                      (a.devType ? QByteArray("\nDEVTYPE=") + a.devType : QByteArray()) + "\n");
        if (a.marker)
            mkdir(dir + u'/' + QLatin1String(a.marker));
        if (a.busPath) {
            // Trace for enp3s0: from devices/pci0000:00/0000:00:1f.6/net/enp3s0, three levels up
            // is devices/pci0000:00. Appending the last busPath segment makes `device` point at
            // devices/pci0000:00/0000:00:1f.6.
            link(dir + u"/device"_s, u"../../../"_s + QString::fromLatin1(a.busPath).section(u'/', -1));
            const QString driverDir = u"bus/drivers/"_s + QLatin1String(a.driver);
            mkdir(driverDir);
            // The driver link lives in the bus device folder and uses a path relative to it, so
            // the tree resolves wherever the temporary folder is placed.
            link(device + u"/driver"_s, QDir(m_dir.filePath(device)).relativeFilePath(m_dir.filePath(driverDir)));
        }
        mkdir(u"class/net"_s);
        // From class/net, ../../ is the tree's root, so the class entry resolves to the adapter's
        // folder under devices/.
        link(u"class/net/"_s + name, u"../../"_s + dir);
    }

    void setChassisType(const QByteArray& text)
    {
        mkdir(u"class/dmi/id"_s);
        write(u"class/dmi/id/chassis_type"_s, text);
    }

private:
    void mkdir(const QString& path) const { QDir(m_dir.path()).mkpath(path); }
    void write(const QString& path, const QByteArray& content) const
    {
        QFile file(m_dir.filePath(path));
        // ASSERT_TRUE inside a void helper returns from this helper only. The failure is recorded
        // and the calling test goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Every file gets a trailing newline, as sysfs files have, so the readers under test must
        // trim it.
        file.write(content + '\n');
    }
    void link(const QString& path, const QString& target) const
    {
        // QFile::link fails when the entry already exists, so any older link at this path is
        // removed first.
        QFile::remove(m_dir.filePath(path));
        ASSERT_TRUE(QFile::link(target, m_dir.filePath(path))) << qPrintable(path);
    }

    // Owns the whole tree. The folder and everything in it are deleted when the FakeSysfs is
    // destroyed.
    QTemporaryDir m_dir;
};

// The adapters of an office PC with a few extras, by kind.
const Adapter kWired{.name = "enp3s0", .ifindex = 4, .address = "8c:16:45:2a:9e:01"};
// A second wired adapter behind a PCI bridge with another driver. It must also come out as Wired.
const Adapter kWiredSecond{.name = "enp4s0", .ifindex = 5, .address = "8c:16:45:2a:9e:02",
                           .busPath = "pci0000:00/0000:00:1c.4/0000:04:00.0", .driver = "r8169"};
const Adapter kWireless{.name = "wlp2s0", .ifindex = 3, .address = "f4:8c:50:11:22:33",
                        .busPath = "pci0000:00/0000:00:1c.0/0000:02:00.0", .driver = "iwlwifi",
                        .devType = "wlan", .marker = "phy80211"};
const Adapter kOldWireless{.name = "wlan0", .ifindex = 6, .address = "00:0f:b5:44:55:66",
                           .busPath = "pci0000:00/0000:00:1e.0/0000:05:01.0", .driver = "ath5k", .marker = "wireless"};
const Adapter kLoopback{.name = "lo", .ifindex = 1, .address = "00:00:00:00:00:00", .type = "772", .busPath = nullptr};
const Adapter kDocker{.name = "docker0", .ifindex = 2, .address = "02:42:7a:1b:2c:3d", .busPath = nullptr,
                      .devType = "bridge", .marker = "bridge"};
const Adapter kVeth{.name = "veth1a2b3c", .ifindex = 7, .address = "d2:1e:4f:00:aa:bb", .busPath = nullptr};
// The empty address makes sysfsHardwareAddress give nothing for tun0.
const Adapter kTun{.name = "tun0", .ifindex = 8, .address = "", .type = "65534", .busPath = nullptr,
                   .marker = "tun_flags"};
const Adapter kPhone{.name = "enx0a1b2c3d4e5f", .ifindex = 9, .address = "0a:1b:2c:3d:4e:5f",
                     .busPath = "pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0", .driver = "rndis_host"};
// Called eth1 like a plain Ethernet port, yet expected to be a Tether.
const Adapter kIphone{.name = "eth1", .ifindex = 10, .address = "ae:de:48:00:11:22",
                      .busPath = "pci0000:00/0000:00:14.0/usb1/1-3/1-3:4.2", .driver = "ipheth"};
const Adapter kModem{.name = "wwan0", .ifindex = 11, .address = "3e:91:5c:aa:bb:cc",
                     .busPath = "pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.4", .driver = "qmi_wwan", .devType = "wwan"};
// The 20-byte address is longer than a MAC, and sysfsHardwareAddress gives nothing for it.
const Adapter kInfiniband{.name = "ib0", .ifindex = 12,
                          .address = "80:00:02:08:fe:80:00:00:00:00:00:00:00:02:c9:03:00:0a:1b:2c",
                          .type = "32", .busPath = "pci0000:00/0000:00:02.0/0000:07:00.0", .driver = "mlx4_core"};

FakeSysfs& officePc()
{
    // Built once, on first use, and then shared by every test in the process. The tests only read
    // it, and LinuxPlatformNetwork points the platform at its root.
    static FakeSysfs sysfs = [] {
        FakeSysfs s;
        for (const Adapter& a : {kLoopback, kDocker, kWireless, kWired, kWiredSecond, kOldWireless, kVeth, kTun, kPhone,
                                 kIphone, kModem, kInfiniband})
            s.add(a);
        s.setChassisType("3");
        return s;
    }();
    return sysfs;
}

NetInterface addressed(const char* name)
{
    // Every adapter added this way gets the same IPv4 address and false in the last field, while
    // lo below gets true. physicalLan is expected to report this address.
    return NetInterface{QString::fromLatin1(name), {QHostAddress(u"192.168.0.40"_s)}, false};
}

QStringList names(std::initializer_list<const char*> list)
{
    QStringList result;
    for (const char* name : list)
        result.append(QString::fromLatin1(name));
    return result;
}

} // namespace

TEST(LinuxSysfsNetwork, AdapterKinds)
{
    // Kinds come from what the tree holds, not from names. Both the phy80211 and the wireless
    // entry mean Wireless. lo and the veth are Virtual. The two USB phone adapters are Tether, and
    // the wwan modem and the InfiniBand adapter fall to Other.
    const std::pair<const Adapter*, AdapterKind> cases[] = {
        {&kWired, AdapterKind::Wired},          {&kWiredSecond, AdapterKind::Wired},
        {&kWireless, AdapterKind::Wireless},    {&kOldWireless, AdapterKind::Wireless},
        {&kLoopback, AdapterKind::Virtual},     {&kDocker, AdapterKind::Bridge},
        {&kVeth, AdapterKind::Virtual},         {&kTun, AdapterKind::Tunnel},
        {&kPhone, AdapterKind::Tether},         {&kIphone, AdapterKind::Tether},
        {&kModem, AdapterKind::Other},          {&kInfiniband, AdapterKind::Other},
    };
    for (const auto& [adapter, kind] : cases)
        EXPECT_EQ(adapterKindName(classifyAdapter(officePc().root(), QString::fromLatin1(adapter->name))),
                  adapterKindName(kind))
            << adapter->name;
    // An adapter missing from the tree is Other, not an error.
    EXPECT_EQ(classifyAdapter(officePc().root(), u"eth9"_s), AdapterKind::Other) << "not in sysfs";
}

TEST(LinuxSysfsNetwork, LinkJudgementWalksAddressedAdaptersInOrder)
{
    struct Case {
        QStringList addressed;
        const char* linkType;
        const char* evidence;
    };
    // Evidence lists each addressed adapter as name=kind, in the given order. Wired wins even
    // after an earlier wireless, and wireless wins when there is no wired. Bridges, veths, tethers
    // and others alone leave the link unknown. An empty list gives empty but non-null evidence.
    const Case cases[] = {
        {names({"enp3s0"}), "wired", "enp3s0=wired"},
        {names({"wlp2s0", "enp3s0"}), "wired", "wlp2s0=wireless, enp3s0=wired"},
        {names({"wlp2s0", "docker0", "tun0"}), "wireless", "wlp2s0=wireless, docker0=bridge, tun0=tunnel"},
        {names({"docker0", "veth1a2b3c", "enx0a1b2c3d4e5f", "eth1", "wwan0"}), "unknown",
         "docker0=bridge, veth1a2b3c=virtual, enx0a1b2c3d4e5f=tether, eth1=tether, wwan0=other"},
        {{}, "unknown", ""},
    };
    for (const Case& c : cases) {
        const LinkDetection d = judgeLink(officePc().root(), c.addressed);
        EXPECT_EQ(d.linkType, QLatin1String(c.linkType)) << c.evidence;
        EXPECT_EQ(d.evidence, QLatin1String(c.evidence));
        EXPECT_FALSE(d.evidence.isNull());
    }
}

TEST(LinuxSysfsNetwork, HardwareAddress)
{
    const QString root = officePc().root();
    // Addresses come back upper-cased. Loopback, tunnel, InfiniBand and unknown adapters give
    // none, and so does a root that does not exist.
    EXPECT_EQ(sysfsHardwareAddress(root, u"wlp2s0"_s), u"F4:8C:50:11:22:33");
    EXPECT_EQ(sysfsHardwareAddress(root, u"lo"_s), std::nullopt);
    EXPECT_EQ(sysfsHardwareAddress(root, u"tun0"_s), std::nullopt);
    EXPECT_EQ(sysfsHardwareAddress(root, u"ib0"_s), std::nullopt);
    EXPECT_EQ(sysfsHardwareAddress(root, u"eth9"_s), std::nullopt);
    // Without a name: the lowest index among adapters on a bus, ahead of docker0's lower index.
    EXPECT_EQ(sysfsHardwareAddress(root, QString()), u"F4:8C:50:11:22:33");
    EXPECT_EQ(sysfsHardwareAddress(u"/nonexistent-sysfs"_s, QString()), std::nullopt);
}

TEST(LinuxNetworkParsers, ChassisFromSmbiosType)
{
    // Each listed code maps as shown. Codes outside both groups, an empty file and non-numeric
    // text all give unknown. The trailing newline is part of the input, as it would be when read
    // from the file.
    const std::pair<const char*, const char*> cases[] = {
        {"8\n", "laptop"},  {"9\n", "laptop"},   {"10\n", "laptop"},  {"14\n", "laptop"},  {"30\n", "laptop"},
        {"31\n", "laptop"}, {"32\n", "laptop"},  {"3\n", "desktop"},  {"4\n", "desktop"},  {"5\n", "desktop"},
        {"6\n", "desktop"}, {"7\n", "desktop"},  {"13\n", "desktop"}, {"15\n", "desktop"}, {"16\n", "desktop"},
        {"17\n", "desktop"}, {"23\n", "desktop"}, {"24\n", "desktop"}, {"35\n", "desktop"}, {"36\n", "desktop"},
        {"1\n", "unknown"}, {"2\n", "unknown"},  {"11\n", "unknown"}, {"", "unknown"},     {"Notebook\n", "unknown"},
    };
    for (const auto& [code, expected] : cases)
        EXPECT_EQ(chassisFromSmbiosType(QString::fromLatin1(code)), QLatin1String(expected)) << code;
}

// LinuxPlatform over the fake tree, with the interface list faked.
class LinuxPlatformNetwork : public ::testing::Test {
protected:
    // Sets the sysfs root before installing the platform override and fakes the interface list.
    // Clearing the caches last means no answer cached by an earlier test is reused.
    void SetUp() override
    {
        linuxPlatform.setSysRoot(officePc().root());
        overridePlatform(&linuxPlatform);
        setAddressed({"wlp2s0", "docker0", "enp3s0", "enp4s0"});
        NetworkIdentity::instance().resetCaches();
    }
    // Undoes every global change made by SetUp and the tests: the platform override, the faked
    // interface list, the NetworkIdentity caches and the AgentClock. Both of those are singletons
    // shared by all tests.
    void TearDown() override
    {
        overridePlatform(nullptr);
        setInterfaceListForTests(std::nullopt);
        NetworkIdentity::instance().resetCaches();
        AgentClock::instance().reset();
    }

    // Replaces the interface list with lo, flagged true, followed by the given names in order.
    // That order decides which adapter the link and Wake-on-LAN judgements meet first.
    void setAddressed(std::initializer_list<const char*> list)
    {
        QList<NetInterface> interfaces{NetInterface{u"lo"_s, {QHostAddress(u"127.0.0.1"_s)}, true}};
        for (const char* name : list)
            interfaces.append(addressed(name));
        setInterfaceListForTests(interfaces);
    }

    // Declared before linuxPlatform, so it is built first and destroyed last.
    FakeCommands fakes;
    LinuxPlatform linuxPlatform;
};

TEST_F(LinuxPlatformNetwork, WakeOnLanAsksTheKernelAboutTheFirstWiredAdapter)
{
    QStringList asked;
    WakeOnLanReading answer = WakeOnLanReading::Armed;
    // The reader captures asked and answer by reference. Each case just changes answer and then
    // reads back the adapter name the platform asked about.
    linuxPlatform.setWakeOnLanReader([&](const QString& iface) {
        asked.append(iface);
        return answer;
    });
    const std::pair<WakeOnLanReading, const char*> cases[] = {
        {WakeOnLanReading::Armed, "armed"},          {WakeOnLanReading::NotArmed, "not_armed"},
        {WakeOnLanReading::NotSupported, "unknown"}, {WakeOnLanReading::NoSuchDevice, "unknown"},
        {WakeOnLanReading::Unreadable, "unknown"},
    };
    // Readings from the kernel must start no process; the spawn counter checks this across all
    // five cases.
    const quint64 spawned = processSpawnCount();
    for (const auto& [reading, expected] : cases) {
        answer = reading;
        EXPECT_EQ(test::run(linuxPlatform.detectWolArmed()), QLatin1String(expected));
        // enp3s0 is the first wired adapter in wlp2s0, docker0, enp3s0, enp4s0, so enp4s0 is never
        // asked about.
        EXPECT_EQ(asked.takeLast(), u"enp3s0");
    }
    EXPECT_EQ(processSpawnCount(), spawned);

    // With only a wireless adapter and a bridge addressed, the reader is never called and the
    // answer is unknown.
    setAddressed({"wlp2s0", "docker0"});
    EXPECT_EQ(test::run(linuxPlatform.detectWolArmed()), u"unknown");
    EXPECT_TRUE(asked.isEmpty()) << "no wired adapter, nothing to ask";
}

// Bridges (docker0), veths, tunnels and other adapters with no device behind them are never the
// site's LAN, whatever they are called.
TEST_F(LinuxPlatformNetwork, PhysicalLanSkipsVirtualAdaptersBySysfs)
{
    setAddressed({"docker0", "enp3s0"});
    // docker0 comes first but is skipped, so the physical LAN is enp3s0 with the address set by
    // addressed().
    EXPECT_EQ(physicalLan(), (PhysicalLan{u"enp3s0"_s, u"192.168.0.40"_s}));
    // Only docker0, which has no device link in the tree, counts as virtual.
    for (const char* name : {"docker0", "enp3s0", "wlp2s0"})
        EXPECT_EQ(linuxPlatform.isVirtualAdapter(QString::fromLatin1(name)), std::string(name) == "docker0") << name;
}

TEST_F(LinuxPlatformNetwork, ChassisFromDmi)
{
    EXPECT_EQ(test::run(linuxPlatform.detectChassis()), u"desktop");
    // Each FakeSysfs is a separate temporary tree, so pointing the platform at one switches where
    // the DMI code is read from.
    FakeSysfs laptop;
    laptop.setChassisType("10");
    linuxPlatform.setSysRoot(laptop.root());
    EXPECT_EQ(test::run(linuxPlatform.detectChassis()), u"laptop");
    FakeSysfs noDmi; // virtual machines and some boards have no DMI table
    linuxPlatform.setSysRoot(noDmi.root());
    EXPECT_EQ(test::run(linuxPlatform.detectChassis()), u"unknown");
}

TEST_F(LinuxPlatformNetwork, LinkFactsCostNoProcess)
{
    linuxPlatform.setWakeOnLanReader([](const QString&) { return WakeOnLanReading::Armed; });
    NetworkIdentity& identity = NetworkIdentity::instance();

    // Link type and chassis come from sysfs, Wake-on-LAN from the kernel, even when cold.
    const quint64 cold = processSpawnCount();
    EXPECT_EQ(test::run(identity.linkType()), u"wired");
    EXPECT_EQ(test::run(identity.chassisType()), u"desktop");
    EXPECT_EQ(test::run(identity.wolArmed()), u"armed");
    EXPECT_EQ(processSpawnCount(), cold);
    // The evidence names all four adapters from SetUp in their order; lo is not judged.
    EXPECT_EQ(identity.linkEvidence(), u"wlp2s0=wireless, docker0=bridge, enp3s0=wired, enp4s0=wired");

    // Three further rounds after the first must also start no process.
    const quint64 warm = processSpawnCount();
    for (int round = 0; round < 3; ++round) {
        test::run(identity.linkType());
        test::run(identity.wolArmed());
        test::run(identity.chassisType());
    }
    EXPECT_EQ(processSpawnCount(), warm);
}

TEST_F(LinuxPlatformNetwork, OpenExternalUrlUsesXdgOpen)
{
    // A fake xdg-open that exits at once. The test only checks the arguments it was called with.
    fakes.addScript(u"xdg-open"_s, "exit 0\n");
    const QString url = u"http://192.168.0.1:8080/login.html?next=/wol setup"_s;
    linuxPlatform.openExternalUrl(url);
    // The call may be recorded after openExternalUrl returns, so the test polls until the fake has
    // logged it.
    EXPECT_TRUE(test::waitUntil([&] { return !fakes.calls(u"xdg-open"_s).isEmpty(); }));
    // The URL, with its space and query, arrives as exactly one argument.
    EXPECT_EQ(fakes.calls(u"xdg-open"_s), (QList<QStringList>{{url}}));
}

// This machine's own sysfs and interfaces.
TEST_F(LinuxPlatformNetwork, RealMachineNeedsNoProcessForTheLink)
{
    // Reads the real /sys of the machine running the tests, so the expectations allow any of the
    // three link types.
    linuxPlatform.setSysRoot(u"/sys"_s);
    const quint64 spawned = processSpawnCount();

    // Seen through a loopback-only list, nothing is addressed: "unknown", and nothing is run.
    setInterfaceListForTests(QList<NetInterface>{NetInterface{u"lo"_s, {QHostAddress(u"127.0.0.1"_s)}, true}});
    EXPECT_EQ(test::run(NetworkIdentity::instance().linkType()), u"unknown");
    EXPECT_EQ(NetworkIdentity::instance().linkEvidence(), u"");

    // The real list: whatever the answer, every addressed adapter is judged, from sysfs alone.
    setInterfaceListForTests(std::nullopt);
    // With the faked list cleared, listInterfaces reads the machine's real interfaces.
    const QStringList real = addressedInterfaces(listInterfaces());
    const LinkDetection d = test::run(linuxPlatform.detectLink(real));
    EXPECT_TRUE(QStringList({u"wired"_s, u"wireless"_s, u"unknown"_s}).contains(d.linkType)) << qPrintable(d.linkType);
    // One evidence entry per addressed adapter. An empty text counts as zero; otherwise entries
    // are counted by splitting on comma and space.
    EXPECT_EQ(d.evidence.isEmpty() ? 0 : d.evidence.split(u", "_s).size(), real.size()) << qPrintable(d.evidence);
    EXPECT_EQ(processSpawnCount(), spawned);
}
