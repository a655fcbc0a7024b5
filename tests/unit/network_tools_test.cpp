// The pure rules of the network tools: MAC texts, magic packets, wake ports, PJLink answer lines,
// the authentication digest and scan subnets.
#include "network/magic_packet.h"
#include "network/pjlink_client.h"
#include "network/pjlink_commands.h"
#include "network/pjlink_response.h"
#include "network/wol_service.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace lumivo;

// normalizeMac keeps only the hex digits, in lower case, so any separators or spacing vanish;
// parseMac accepts the text only when exactly 12 digits remain and gives their 6 bytes.
TEST(MacText, EveryFormOfTwelveHexDigitsIsOneAddress)
{
    const QByteArray bytes = QByteArray::fromHex("aabbccddeeff");
    for (const char* text : {"AA:BB:CC:DD:EE:FF", "aa-bb-cc-dd-ee-ff", "aabbccddeeff", "AABB.CCDD.EEFF",
                             " aa bb cc dd ee ff ", "AA_BB_CC_DD_EE_FF;"}) {
        EXPECT_EQ(normalizeMac(QString::fromLatin1(text)), u"aabbccddeeff") << text;
        EXPECT_EQ(parseMac(QString::fromLatin1(text)), bytes) << text;
    }
    // Letters beyond f are dropped like separators; what remains must be exactly 12 digits.
    EXPECT_EQ(normalizeMac(QStringLiteral("Zz:0A")), u"0a");
    // Each of these fails the count of 12: there are too few digits, too many, or no hex digits
    // left once letters beyond f and other characters are dropped.
    for (const char* text : {"", "aa:bb:cc", "aabbccddeef", "aabbccddeeff0", "gg:hh:ii:jj:kk:ll", "::::", "한국어"})
        EXPECT_FALSE(parseMac(QString::fromUtf8(text))) << text;
    // reportedMac writes the bytes back as lower-case pairs joined by colons.
    EXPECT_EQ(reportedMac(bytes), u"aa:bb:cc:dd:ee:ff");
}

TEST(MagicPacket, IsFoundAnywhereInADatagramOnlyWhenComplete)
{
    const QByteArray mac = QByteArray::fromHex("0a1b2c3d4e5f");
    // The packet is 102 bytes: 6 bytes of 0xFF, then the MAC repeated 16 times (6 + 16 × 6), so
    // the last repeat starts at 96.
    const QByteArray packet = magicPacket(mac);
    ASSERT_EQ(packet.size(), 102);
    EXPECT_EQ(packet.left(6), QByteArray(6, char(0xFF)));
    EXPECT_EQ(packet.mid(96), mac);

    QByteArray broken = packet;
    // Byte 60 lies in the tenth repeat, since (60 − 6) / 6 = 9 counting from zero.
    broken[60] = 0;
    // magicPacketTargetMac finds the sync anywhere in the datagram, also after an extra 0xFF, and
    // answers only when all 16 repeats follow it in full.
    const struct {
        const char* name;
        QByteArray datagram;
        std::optional<QString> mac;
    } cases[] = {
        {"exact", packet, QStringLiteral("0a:1b:2c:3d:4e:5f")},
        {"101 bytes", packet.left(101), std::nullopt},
        {"120 bytes, sync at 10", QByteArray(10, 'a') + packet + QByteArray(8, 'b'),
         QStringLiteral("0a:1b:2c:3d:4e:5f")},
        {"an extra 0xFF before the sync", QByteArray(1, char(0xFF)) + packet, QStringLiteral("0a:1b:2c:3d:4e:5f")},
        {"one repeat differs", broken, std::nullopt},
        {"empty", QByteArray(), std::nullopt},
        {"all 0xFF", QByteArray(102, char(0xFF)), QStringLiteral("ff:ff:ff:ff:ff:ff")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(magicPacketTargetMac(c.datagram), c.mac) << c.name;
}

// sendPorts puts the requested port first when it lies in 1 to 65535 and then adds 7 and 9,
// leaving out a port already listed: 9 gives {9, 7}, while 0, -1 and 70000 give only {7, 9}.
TEST(WakePorts, TheRequestedPortThen7And9WithoutRepeats)
{
    const std::pair<qint64, QList<quint16>> cases[] = {{9, {9, 7}},           {7, {7, 9}},  {40000, {40000, 7, 9}},
                                                       {0, {7, 9}},           {-1, {7, 9}}, {70000, {7, 9}},
                                                       {65535, {65535, 7, 9}}};
    for (const auto& [port, expected] : cases)
        EXPECT_EQ(WolService::sendPorts(port), expected) << port;
}

// PjlinkResponse::parse trims the line and takes the text after '=' as the value, or the whole
// line when there is no '='. It sets ok false for that case and for ERR1 to ERR4 and ERRA, matched
// in upper case only.
TEST(PjlinkAnswer, ParsesTheAnswerAfterTheCommand)
{
    const struct {
        const char* line;
        const char* value;
        bool ok;
    } cases[] = {
        {"%1POWR=OK", "OK", true},
        {"%1POWR=ERR3", "ERR3", false},
        {"%1POWR", "%1POWR", false},
        {"  %1INPT=31 \r", "31", true},
        {"%1POWR=ERRA", "ERRA", false},
        {"%1NAME=", "", true},
        {"%1LAMP=1234 1", "1234 1", true},
        {"PJLINK ERRA", "PJLINK ERRA", false},
        {"", "", false},
        {"%1POWR=", "", true},
        {"%1ERST=ERR1", "ERR1", false},
        {"%1POWR=ERR4", "ERR4", false},
        {"%1INPT=ERR2", "ERR2", false},
        {"%1POWR=err1", "err1", true},
    };
    for (const auto& c : cases) {
        const PjlinkResponse parsed = PjlinkResponse::parse(QString::fromUtf8(c.line));
        EXPECT_EQ(parsed.value, QString::fromUtf8(c.value)) << c.line;
        EXPECT_EQ(parsed.ok, c.ok) << c.line;
    }
    // The exception text and the probe names carry their type name as a prefix.
    EXPECT_EQ(PjlinkException(QStringLiteral("Projector requires password")).text(),
              u"PjlinkException: Projector requires password");
    EXPECT_EQ(toString(PjlinkProbe::open), u"PjlinkProbe.open");
    EXPECT_EQ(toString(PjlinkProbe::auth), u"PjlinkProbe.auth");
    EXPECT_EQ(toString(PjlinkProbe::notPjlink), u"PjlinkProbe.notPjlink");
}

// "PJLINK 0" means no password and "PJLINK 1" a password salted with the random that follows. The
// banner is complete only when it holds what a command needs, and the word PJLINK must be in upper
// case.
TEST(PjlinkBanner, ToldApartBeforeAnyCommand)
{
    const struct {
        const char* line;
        bool complete; // a command may follow
        PjlinkProbe probe;
        const char* random;
    } cases[] = {
        {"PJLINK 0", true, PjlinkProbe::open, ""},
        {"  PJLINK 1 498e4a67 \r", true, PjlinkProbe::auth, "498e4a67"},
        {"PJLINK 1", false, PjlinkProbe::auth, ""}, // asks for a password but gives nothing to salt it
        {"PJLINK", false, PjlinkProbe::open, ""},
        {"PJLINK ERRA", true, PjlinkProbe::open, ""},
        {"pjlink 0", false, PjlinkProbe::notPjlink, ""},
        {"SSH-2.0-OpenSSH_9.2", false, PjlinkProbe::notPjlink, ""},
        {"", false, PjlinkProbe::notPjlink, ""},
    };
    for (const auto& c : cases) {
        const PjlinkBanner banner = PjlinkBanner::parse(QString::fromUtf8(c.line));
        EXPECT_EQ(banner.complete(), c.complete) << c.line;
        EXPECT_EQ(banner.probe(), c.probe) << c.line;
        EXPECT_EQ(banner.random, QString::fromUtf8(c.random)) << c.line;
    }
}

// The worked example in the PJLink class 1 standard.
TEST(PjlinkAnswer, AuthenticationDigestMatchesThePublishedExample)
{
    // The random from the banner and the password go in, and a digest of 32 lower-case hex digits
    // comes out.
    EXPECT_EQ(PjlinkClient::authDigest(QStringLiteral("498e4a67"), QStringLiteral("JBMIAProjectorLink")),
              u"5d8409bc1c3fa39749434aa3a5c38682");
}

TEST(PjlinkScanSubnet, FirstThreePartsOfAnIpv4Address)
{
    const std::pair<const char*, const char*> cases[] = {
        {"10.1.2.0/24", "10.1.2"},
        {"10.1.2.77", "10.1.2"},
        {"192.168.0.5/16", "192.168.0"},
        {"10.1.2", ""},
        {"host.example", ""},
        {"::1", ""},
        {"256.1.1.1", ""},
        {"1.2.3.x", ""},
        {"", ""},
        {"/24", ""},
        {"-1.2.3.4", ""},
        {"010.001.002.3", "10.1.2"},
    };
    for (const auto& [cidr, prefix] : cases)
        EXPECT_EQ(scanPrefix(QString::fromLatin1(cidr)), QString::fromLatin1(prefix)) << cidr;
}
