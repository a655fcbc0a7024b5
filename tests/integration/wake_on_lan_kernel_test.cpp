// The Wake-on-LAN reader against the real kernel, on a veth pair in a network namespace of the
// test's own: the kernel has no Wake-on-LAN for a veth and says so.
#include "network_namespace.h"
#include "platform/linux/linux_wake_on_lan.h"

#include <gtest/gtest.h>

using namespace lumivo;
using namespace lumivo::linux_desktop;
using lumivo::test::NetworkNamespace;

TEST(WakeOnLanKernel, VethIsNotSupportedAndAMissingAdapterIsNoDevice)
{
    if (const QString reason = NetworkNamespace::unavailableReason(); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    NetworkNamespace ns(QStringLiteral("wol"));
    ASSERT_TRUE(ns.created());
    ASSERT_TRUE(ns.ip({"link", "add", "wol0", "type", "veth", "peer", "name", "wol1"}));
    ASSERT_TRUE(ns.ip({"link", "set", "wol0", "up"}));

    WakeOnLanReading veth = WakeOnLanReading::Armed;
    WakeOnLanReading missing = WakeOnLanReading::Armed;
    WakeOnLanReading loopback = WakeOnLanReading::Armed;
    ASSERT_TRUE(ns.runInside([&] {
        veth = readWakeOnLan(QStringLiteral("wol0"));
        missing = readWakeOnLan(QStringLiteral("nosuch0"));
        loopback = readWakeOnLan(QStringLiteral("lo"));
    }));
    EXPECT_EQ(veth, WakeOnLanReading::NotSupported);
    EXPECT_EQ(missing, WakeOnLanReading::NoSuchDevice);
    EXPECT_EQ(loopback, WakeOnLanReading::NotSupported);
    EXPECT_EQ(wakeOnLanText(veth), u"unknown");
    EXPECT_EQ(readWakeOnLan(QString()), WakeOnLanReading::NoSuchDevice);
    EXPECT_EQ(readWakeOnLan(QStringLiteral("a-name-far-too-long-for-linux")), WakeOnLanReading::NoSuchDevice);
}
