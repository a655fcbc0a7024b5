// Wake-on-LAN against real sockets: an independent receiver in a neighbour namespace checks the
// exact bytes and ports the agent sends, and Debian's wakeonlan program sends the packets the
// listening test must recognise.
#include "canned_http_server.h"
#include "base/background_tasks.h"
#include "base/clock.h"
#include "base/errors.h"
#include "neighbour.h"
#include "network/magic_packet.h"
#include "network/network_identity.h"
#include "network/wol_probe.h"
#include "network/wol_relay.h"
#include "network/wol_service.h"
#include "recording_agent.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QUdpSocket>
#include <algorithm>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace lumivo;
using namespace std::chrono_literals;

namespace {

// Path of the Python UDP receiver script, built at compile time from the test directory macro.
const QString kReceiver = QStringLiteral(LUMIVO_NETWORK_TEST_DIR "/udp_receiver.py");
// A locally administered MAC; kMacText is the same address in colon form.
const QByteArray kMac = QByteArray::fromHex("0277000000aa");
const QString kMacText = QStringLiteral("02:77:00:00:00:AA");

// One datagram as the receiver saw it.
struct Seen {
    // Port it arrived on, sender address as text, and the raw payload decoded from the receiver's
    // hex.
    int port;
    QString from;
    QByteArray payload;
};

// The Python receiver, run inside the neighbour (or here when no neighbour is given).
class Receiver {
public:
    // Starts the script with its fixed "20" argument and the ports to watch, inside the neighbour
    // through `ip netns exec`. It then waits up to 10 s for the "ready" line, and ready() reports
    // whether that line came.
    Receiver(const test::Neighbour* neighbour, const QStringList& ports)
    {
        const QStringList receiver = QStringList{"/usr/bin/python3", kReceiver, "20"} + ports;
        if (neighbour)
            m_process.start(QStringLiteral("ip"), neighbour->command(receiver));
        else
            m_process.start(receiver.first(), receiver.mid(1));
        m_ready = test::waitUntil([this] { return readLines(), m_lines.contains(QStringLiteral("ready")); }, 10s);
    }
    // Kills the script and waits up to 5 s, so the process is reaped before the QProcess goes
    // away.
    ~Receiver()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool ready() const { return m_ready; }

    // Everything that arrived before `sentinel`, a datagram the test sends last to `port`.
    QList<Seen> until(const QByteArray& sentinel, quint16 port, const QString& to)
    {
        QUdpSocket socket;
        // Port 0 lets the system pick any free port for the sentinel's sender.
        socket.bind(QHostAddress(QHostAddress::AnyIPv4), 0);
        socket.writeDatagram(sentinel, QHostAddress(to), port);
        // The receiver prints payloads as hex, so the sentinel is matched by its hex form as the
        // last field of a line.
        const QString marker = QString::fromLatin1(sentinel.toHex());
        test::waitUntil(
            [&] {
                readLines();
                const auto sentinelLine = std::find_if(m_lines.begin(), m_lines.end(), [&](const QString& line) {
                    return line.endsWith(QLatin1Char(' ') + marker);
                });
                // Done only once a "." line follows the sentinel's line.
                return sentinelLine != m_lines.end() &&
                       std::find(sentinelLine, m_lines.end(), QStringLiteral(".")) != m_lines.end();
            },
            10s);
        // m_lines holds every line since the script started, so this returns all datagrams the
        // receiver has seen. Lines of other shapes, such as "ready" and ".", are dropped, and so
        // is the sentinel.
        QList<Seen> seen;
        for (const QString& line : m_lines) {
            const QStringList parts = line.split(QLatin1Char(' '));
            if (parts.size() == 3 && parts[2] != marker)
                seen.append({parts[0].toInt(), parts[1], QByteArray::fromHex(parts[2].toLatin1())});
        }
        return seen;
    }

private:
    // Splits stdout into whole lines; a trailing partial line waits in m_pending until its newline
    // arrives on a later call.
    void readLines()
    {
        m_pending += m_process.readAllStandardOutput();
        while (m_pending.contains('\n')) {
            const qsizetype end = m_pending.indexOf('\n');
            m_lines << QString::fromLatin1(m_pending.left(end));
            m_pending.remove(0, end + 1);
        }
    }

    QProcess m_process;
    QByteArray m_pending;
    QStringList m_lines;
    bool m_ready = false;
};

// Just the ports, for comparisons that ignore payload and sender.
QList<int> portsOf(const QList<Seen>& seen)
{
    QList<int> ports;
    for (const Seen& s : seen)
        ports << s.port;
    return ports;
}

// Each test gets a new neighbour namespace with the next number, a recording agent and a
// background task runner.
class WolOnLan : public ::testing::Test {
protected:
    // If the namespace or its link could not be set up, every test stops here.
    void SetUp() override { ASSERT_TRUE(neighbour.ready()); }
    void TearDown() override
    {
        // Clears the interface list override and the clock scale that tests set.
        setInterfaceListForTests(std::nullopt);
        AgentClock::instance().reset();
    }

    test::Neighbour neighbour;
    test::RecordingAgent agent;
    BackgroundTasks background;
};

} // namespace

// The requested port first, then 7 and 9 without repeats; every datagram is the 102-byte packet.
TEST_F(WolOnLan, SendsTheExactPacketToTheRequestedPortThen7And9)
{
    // Requesting 9 adds only 7, requesting 7 adds only 9, and requesting 40000 adds both, so each
    // port appears once.
    const struct {
        qint64 port;
        QList<int> expected;
    } cases[] = {{9, {9, 7}}, {7, {7, 9}}, {40000, {40000, 7, 9}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        // A new receiver per case, so until() sees only this case's datagrams.
        Receiver receiver(&neighbour, {"9", "7", "40000"});
        ASSERT_TRUE(receiver.ready());
        // Our LAN's directed broadcast is the one asked for, so it is not sent twice.
        test::run(WolService::wake(QStringLiteral("02-77-00-00-00-aa"),
                                   QString::fromLatin1(test::Neighbour::kBroadcast), c.port));
        // The sentinel goes to port 9 on the LAN broadcast, the same address the magic packets
        // use.
        const QList<Seen> seen = receiver.until("end", 9, QString::fromLatin1(test::Neighbour::kBroadcast));
        QList<int> ports = portsOf(seen);
        // Arrival order is not checked, only the set of ports.
        std::sort(ports.begin(), ports.end());
        QList<int> expected = c.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ports, expected);
        for (const Seen& s : seen) {
            EXPECT_EQ(s.payload, magicPacket(kMac));
            // 102 bytes: six 0xFF bytes, then the MAC 16 times (6 + 16 × 6).
            EXPECT_EQ(s.payload.size(), 102);
            EXPECT_EQ(s.from, QString::fromLatin1(test::Neighbour::kOurAddress));
        }
    }
}

// Every interface address gets its a.b.c.255, sent from that address; an address that cannot be
// bound (listed but not ours) is skipped silently.
TEST_F(WolOnLan, AlsoSendsToTheDirectedBroadcastOfEveryInterfaceAddress)
{
    QList<NetInterface> interfaces = listInterfaces();
    interfaces.append({QStringLiteral("ghost0"), {QHostAddress(QStringLiteral("10.9.9.9"))}, false});
    setInterfaceListForTests(interfaces);
    Receiver receiver(&neighbour, {"9", "7"});
    ASSERT_TRUE(receiver.ready());

    test::run(WolService::wake(kMacText, QStringLiteral("127.0.0.1"), 9));
    const QList<Seen> seen = receiver.until("end", 9, QString::fromLatin1(test::Neighbour::kBroadcast));
    ASSERT_EQ(seen.size(), 2);
    for (const Seen& s : seen) {
        EXPECT_EQ(s.from, QString::fromLatin1(test::Neighbour::kOurAddress)); // bound to the interface address
        EXPECT_EQ(s.payload, magicPacket(kMac));
    }
}

// Each malformed MAC must throw an AgentError with its exact text, and a blank mac gives the same
// text as a missing one. ADD_FAILURE flags a payload that did not throw.
TEST_F(WolOnLan, RelayFailsOnlyForABadMacAndNamesIt)
{
    const struct {
        Json payload;
        QString error;
    } cases[] = {
        {{{"mac", "  "}}, QStringLiteral("Invalid argument(s): wol_relay: mac 누락")},
        {Json::object(), QStringLiteral("Invalid argument(s): wol_relay: mac 누락")},
        {{{"mac", "aa:bb:cc"}}, QStringLiteral("Invalid argument(s): Invalid MAC address: aa:bb:cc")},
        {{{"mac", "aa:bb:cc:dd:ee:ff:0"}},
         QStringLiteral("Invalid argument(s): Invalid MAC address: aa:bb:cc:dd:ee:ff:0")},
        {{{"mac", "gg:hh:ii:jj:kk:ll"}}, QStringLiteral("Invalid argument(s): Invalid MAC address: gg:hh:ii:jj:kk:ll")},
    };
    for (const auto& c : cases) {
        try {
            test::run(wolRelay(agent, background, c.payload));
            ADD_FAILURE() << c.payload.dump();
        } catch (const AgentError& error) {
            EXPECT_EQ(error.text(), c.error);
        }
    }
}

// The verify host's /24 joins the broadcast list; the check polls /ping until it answers.
TEST_F(WolOnLan, ImmediateRelayReachesTheTargetAgent)
{
    // Local HTTP server on a free port that answers /ping with ok true.
    test::CannedHttpServer target;
    target.answer("/ping", 200, R"({"ok":true})");
    const quint16 port = target.serverPort();
    Receiver receiver(&neighbour, {"9", "7"});
    ASSERT_TRUE(receiver.ready());

    // The MAC has surrounding spaces and dotted groups. It is accepted, and "sent" echoes it
    // trimmed but otherwise as given.
    const Json result = test::run(wolRelay(agent, background,
                                           {{"mac", " AABB.CCDD.EEFF "},
                                            {"broadcast", test::Neighbour::kBroadcast},
                                            {"port", "9"},
                                            {"targetDeviceId", "pc-3"},
                                            {"verifyHost", "127.0.0.1"},
                                            {"verifyPort", port}}));
    EXPECT_EQ(result["ok"], true);
    EXPECT_EQ(result["sent"], "AABB.CCDD.EEFF");
    EXPECT_EQ(result["broadcasts"], Json({test::Neighbour::kBroadcast, "127.0.0.255"}));
    EXPECT_EQ(result["targetDeviceId"], "pc-3");
    EXPECT_EQ(result["targetReachable"], true);
    EXPECT_EQ(result["verifyHost"], "127.0.0.1");
    EXPECT_EQ(result["verifyPort"], port);
    // One attempt, because the server answers the first ping.
    EXPECT_EQ(result["verifyAttempts"], 1);
    EXPECT_FALSE(result.contains("verifyReason"));
    EXPECT_FALSE(result.contains("scheduled"));
    EXPECT_EQ(agent.messages(),
              QStringList({QStringLiteral("WOL 매직패킷 전송 → AABB.CCDD.EEFF (192.168.77.255, 127.0.0.255:9) [pc-3]"),
                           QStringLiteral("WOL 대상 Agent 응답 확인 → 127.0.0.1:%1").arg(port)}));
    EXPECT_EQ(agent.entries.last().level, level::ok);
    // Each wake also sends to our LAN's directed broadcast unless it was that call's own address:
    // 2 datagrams for the first address, 2 more from the wake aimed at 127.0.0.255.
    const QList<Seen> seen = receiver.until("end", 9, QString::fromLatin1(test::Neighbour::kBroadcast));
    ASSERT_EQ(portsOf(seen).size(), 4);
    for (const Seen& s : seen)
        EXPECT_EQ(s.payload, magicPacket(QByteArray::fromHex("aabbccddeeff")));
}

// A verify window clamped to 5..90 s, run on the agent clock; a host name adds no broadcast.
TEST_F(WolOnLan, UnreachableTargetIsCheckedForTheClampedWindow)
{
    // At 1% scale, a timeout of 1 gives 5 s → 50 ms, "300" gives 90 s → 900 ms, and a non-number
    // gives 45 s → 450 ms.
    AgentClock::instance().setDelayScale(0.01);
    const struct {
        Json timeout;
        qint64 windowMs; // scaled
    } cases[] = {{1, 50}, {"300", 900}, {"garbage", 450}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timeout.dump());
        QElapsedTimer clock;
        clock.start();
        const Json result = test::run(wolRelay(agent, background,
                                               {{"mac", kMacText.toStdString()},
                                                {"broadcast", "127.255.255.255"},
                                                {"verifyHost", "localhost"},
                                                {"verifyPort", 1},
                                                {"verifyTimeoutSec", c.timeout}}));
        // At least the scaled window passes, so the check keeps polling until the window ends.
        EXPECT_GE(clock.elapsed(), c.windowMs);
        EXPECT_EQ(result["broadcasts"], Json({"127.255.255.255"}));
        EXPECT_EQ(result["targetReachable"], false);
        EXPECT_EQ(result["verifyReason"], "agent ping timeout");
        EXPECT_GE(result["verifyAttempts"].get<int>(), 1);
        EXPECT_EQ(agent.entries.last().message, u"WOL 대상 Agent 응답 미확인 → localhost:1");
        EXPECT_EQ(agent.entries.last().level, level::error);
    }

    // Without verifyHost nothing is polled: zero attempts, the reason "target IP missing", and the
    // default port 8765.
    const Json noHost =
        test::run(wolRelay(agent, background, {{"mac", kMacText.toStdString()}, {"broadcast", "127.255.255.255"}}));
    EXPECT_EQ(noHost["verifyAttempts"], 0);
    EXPECT_EQ(noHost["verifyReason"], "target IP missing");
    EXPECT_EQ(noHost["verifyPort"], 8765);
    EXPECT_EQ(agent.entries.last().message, u"WOL 대상 Agent 응답 미확인 → :8765");
}

TEST_F(WolOnLan, DelayedRelayAnswersAtOnceAndSendsLater)
{
    AgentClock::instance().setDelayScale(0.01);
    Receiver receiver(&neighbour, {"9", "7"});
    ASSERT_TRUE(receiver.ready());
    const Json result = test::run(wolRelay(agent, background,
                                           {{"mac", kMacText.toStdString()},
                                            {"broadcast", test::Neighbour::kBroadcast},
                                            {"delaySec", "3"},
                                            {"verifyHost", "192.168.10.23"}}));
    EXPECT_EQ(result, Json({{"ok", true},
                            {"scheduled", true},
                            {"delaySec", 3},
                            {"sent", kMacText.toStdString()},
                            {"broadcasts", {test::Neighbour::kBroadcast, "192.168.10.255"}},
                            {"targetDeviceId", ""}}));
    const QString described = kMacText + QStringLiteral(" (192.168.77.255, 192.168.10.255:9)");
    EXPECT_EQ(agent.messages(), QStringList{QStringLiteral("WOL 3초 후 전송 예약 → ") + described});
    // Fails the test unless the background work finishes within 10 s.
    ASSERT_TRUE(background.waitIdle(10s));
    EXPECT_EQ(agent.messages().last(), QStringLiteral("WOL 매직패킷 전송(예약) → ") + described);
    // Once as asked, once more as the directed broadcast of the wake aimed at 192.168.10.255.
    EXPECT_EQ(portsOf(receiver.until("end", 9, QString::fromLatin1(test::Neighbour::kBroadcast))).size(), 4);

    // A bad MAC with a delay does not throw here, unlike the immediate relay. The failure is only
    // logged as an error once the scheduled send runs.
    test::run(wolRelay(agent, background, {{"mac", "zz"}, {"delaySec", 1}}));
    ASSERT_TRUE(background.waitIdle(10s));
    EXPECT_EQ(agent.entries.last().message, u"WOL 전송 실패: Invalid argument(s): Invalid MAC address: zz");
    EXPECT_EQ(agent.entries.last().level, level::error);
}

namespace {

// Adds a WolProbe on ports 9 and 7 that reports its own MAC as 02:77:00:00:00:10.
class WolListening : public WolOnLan {
protected:
    // agent is a base-class member, so it is constructed before probe and destroyed after it.
    WolProbe probe{agent, {9, 7}, [] { return myMac(); }};
    static QCoro::Task<std::optional<QString>> myMac() { co_return QStringLiteral("02:77:00:00:00:10"); }

    // Debian's wakeonlan, from the neighbour or from here.
    bool wakeonlan(bool fromNeighbour, const QString& mac, const QString& to, int port)
    {
        // -i sets the destination address and -p the port.
        const QStringList command{"wakeonlan", "-i", to, "-p", QString::number(port), mac};
        return fromNeighbour ? test::runTool(QStringLiteral("ip"), neighbour.command(command))
                             : test::runTool(command.first(), command.mid(1));
    }
    Json status() { return test::run(probe.wolProbe({{"action", "status"}})); }
};

} // namespace

TEST_F(WolListening, RecordsTheFirstMagicPacketFromWakeonlan)
{
    // The text "30" is accepted as 30 seconds.
    const Json started = test::run(probe.wolProbe({{"seconds", "30"}}));
    EXPECT_EQ(started["listening"], true);
    EXPECT_EQ(started["ports"], Json({9, 7}));
    EXPECT_EQ(started["seconds"], 30);
    EXPECT_FALSE(started.contains("portErrors"));
    EXPECT_EQ(started["received"], false);
    EXPECT_EQ(started["myMac"], "02:77:00:00:00:10");
    EXPECT_EQ(agent.messages().last(), u"WOL 패킷 수신 대기 시작 (30초, 포트 9/7)");

    ASSERT_TRUE(
        wakeonlan(true, QStringLiteral("02:77:00:00:00:10"), QString::fromLatin1(test::Neighbour::kBroadcast), 7));
    // Waiting for the first packet before sending more makes it certain which packet came first.
    ASSERT_TRUE(test::waitUntil([&] { return status()["received"] == true; }));
    ASSERT_TRUE(
        wakeonlan(true, QStringLiteral("02:77:00:00:00:99"), QString::fromLatin1(test::Neighbour::kBroadcast), 9));
    // The two later packets, for other MACs from the neighbour and from loopback, must not replace
    // the first record.
    ASSERT_TRUE(wakeonlan(false, QStringLiteral("02:77:00:00:00:98"), QStringLiteral("127.0.0.1"), 9));

    const Json state = status();
    EXPECT_EQ(state["listening"], true);
    // The record still shows the first packet: from the neighbour, to port 7, for this PC's MAC,
    // so forMe is true.
    EXPECT_EQ(state["from"], test::Neighbour::kTheirAddress);
    EXPECT_EQ(state["targetMac"], "02:77:00:00:00:10");
    EXPECT_EQ(state["port"], 7);
    EXPECT_EQ(state["forMe"], true);
    EXPECT_TRUE(state["receivedAt"].is_string());
    EXPECT_EQ(agent.entries.last().message, u"WOL 패킷 수신 — 이 PC 대상 (192.168.77.11:7 에서)");
    EXPECT_EQ(agent.entries.last().level, level::ok);

    // A new start forgets the packet; stop closes the sockets and keeps what was recorded.
    const Json restarted = test::run(probe.wolProbe({{"action", " START "}, {"seconds", 3}}));
    // 3 seconds is raised to the 10-second minimum, and " START " is trimmed and matched
    // regardless of case.
    EXPECT_EQ(restarted["seconds"], 10);
    EXPECT_EQ(restarted["received"], false);
    EXPECT_TRUE(restarted["from"].is_null());
    ASSERT_TRUE(wakeonlan(false, QStringLiteral("02:77:00:00:00:98"), QStringLiteral("127.0.0.1"), 9));
    ASSERT_TRUE(test::waitUntil([&] { return status()["received"] == true; }));
    // A packet for another MAC is still recorded, with forMe false.
    EXPECT_EQ(agent.entries.last().message, u"WOL 패킷 수신 — 다른 PC 대상 02:77:00:00:00:98 (127.0.0.1:9 에서)");
    const Json stopped = test::run(probe.wolProbe({{"action", "Stop"}}));
    EXPECT_EQ(stopped["listening"], false);
    EXPECT_EQ(stopped["targetMac"], "02:77:00:00:00:98");
    EXPECT_EQ(stopped["forMe"], false);
}

// Windows are clamped to 10..600 s and a non-number gives 120. The end is logged as info without a
// packet and as ok with one.
TEST_F(WolListening, WindowEndsOnTheAgentClockWithItsHistoryLine)
{
    AgentClock::instance().setDelayScale(0.01);
    const struct {
        Json seconds;
        int used;
        bool send;
        QString last;
    } cases[] = {
        {10000, 600, false, QStringLiteral("WOL 패킷 수신 대기 종료 (600초) — 패킷이 오지 않았습니다")},
        {"x", 120, false, QStringLiteral("WOL 패킷 수신 대기 종료 (120초) — 패킷이 오지 않았습니다")},
        {-5, 10, true, QStringLiteral("WOL 패킷 수신 대기 종료 — 수신함 (02:77:00:00:00:10)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds.dump());
        // The packet's window must stay open well past the datagram's arrival.
        AgentClock::instance().setDelayScale(c.send ? 0.01 : 0.001);
        const Json started = test::run(probe.wolProbe({{"action", "start"}, {"seconds", c.seconds}}));
        EXPECT_EQ(started["seconds"], c.used);
        if (c.send) {
            // Queued before the loop runs again, so it is read long before the window's timer.
            QUdpSocket sender;
            // With ten bytes before and eight after, the magic packet is still found inside the
            // longer datagram.
            QByteArray datagram =
                QByteArray(10, 'x') + magicPacket(QByteArray::fromHex("027700000010")) + QByteArray(8, 'y');
            sender.writeDatagram(datagram, QHostAddress::LocalHost, 9);
        }
        // Listening ends on its own when the window's timer fires.
        ASSERT_TRUE(test::waitUntil([&] { return !probe.listening(); }, 30s));
        EXPECT_EQ(agent.entries.last().message, c.last);
        EXPECT_EQ(agent.entries.last().level, c.send ? level::ok : level::info);
    }
}

// Port 9 is held exclusively, so start opens only 7 and lists 9 in portErrors with its reason
// after "9: ". The history line shows the default 120 s window.
TEST_F(WolListening, ReportsPortsThatCannotBeBound)
{
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(QHostAddress(QHostAddress::AnyIPv4), 9, QAbstractSocket::DontShareAddress));
    const Json started = test::run(probe.wolProbe({{"action", "start"}}));
    EXPECT_EQ(started["ports"], Json({7}));
    ASSERT_EQ(started["portErrors"].size(), 1u);
    EXPECT_TRUE(QString::fromStdString(started["portErrors"][0]).startsWith(u"9: "));
    EXPECT_EQ(agent.messages().last(), u"WOL 패킷 수신 대기 시작 (120초, 포트 7)");

    QUdpSocket holder7;
    // Stopping frees 7 so holder7 can take it; with both ports held, start throws a StateError
    // listing each port's error.
    test::run(probe.wolProbe({{"action", "stop"}}));
    ASSERT_TRUE(holder7.bind(QHostAddress(QHostAddress::AnyIPv4), 7, QAbstractSocket::DontShareAddress));
    try {
        test::run(probe.wolProbe({{"action", "start"}}));
        ADD_FAILURE() << "started without ports";
    } catch (const StateError& error) {
        EXPECT_TRUE(error.text().startsWith(u"Bad state: WOL 수신 포트를 열 수 없습니다: 9: "))
            << error.text().toStdString();
        EXPECT_TRUE(error.text().contains(u" / 7: "));
    }
    const Json state = status();
    EXPECT_EQ(state["listening"], false);
    // A failed start leaves listening false and no start time.
    EXPECT_TRUE(state["startedAt"].is_null());
    // Ports merely held by another program need no capability: no advice about one.
    try {
        // The check runs only if start throws. The ports are busy rather than privileged, so no
        // setcap advice is expected.
        test::run(probe.wolProbe({{"action", "start"}}));
    } catch (const StateError& error) {
        EXPECT_FALSE(error.text().contains(u"setcap")) << error.text().toStdString();
    }
}

namespace {

// This thread's effective capabilities without CAP_NET_BIND_SERVICE, for a scope: root then binds
// ports below 1024 no more than the logged-in user running the installed agent does.
class WithoutLowPortCapability {
public:
    // Saves the current capabilities, then clears CAP_NET_BIND_SERVICE from the effective set
    // only. The zeroed header has pid 0, so the calls act on the calling thread.
    WithoutLowPortCapability()
    {
        // Version 3 uses two 32-bit data words, hence m_saved[2]; CAP_TO_INDEX picks the word that
        // holds the capability and CAP_TO_MASK its bit.
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_dropped = ::syscall(SYS_capget, &m_header, m_saved) == 0;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        // Permitted is left untouched, so the destructor can raise the effective bit again.
        lowered[CAP_TO_INDEX(CAP_NET_BIND_SERVICE)].effective &= ~CAP_TO_MASK(CAP_NET_BIND_SERVICE);
        // capset is tried only if capget succeeded, so dropped() is true only when both did.
        m_dropped = m_dropped && ::syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~WithoutLowPortCapability()
    {
        // Restores the saved set only when it was actually lowered.
        if (m_dropped)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    bool dropped() const { return m_dropped; }

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
};

} // namespace

// Both ports' errors, in the order 9 then 7, and the setcap advice with this executable's path
// must appear in one message.
TEST_F(WolListening, WithoutThePortCapabilityTheFailureSaysHowToGrantIt)
{
    WithoutLowPortCapability unprivileged;
    ASSERT_TRUE(unprivileged.dropped());
    try {
        test::run(probe.wolProbe({{"action", "start"}}));
        ADD_FAILURE() << "bound ports below 1024 without the capability";
    } catch (const StateError& error) {
        EXPECT_EQ(error.text(),
                  QStringLiteral("Bad state: WOL 수신 포트를 열 수 없습니다: 9: The address is protected / 7: The "
                                 "address is protected — 포트 1024 미만을 열 권한이 없습니다. 실행 파일에 권한을 "
                                 "주세요: sudo setcap cap_net_bind_service=+ep ") +
                      QCoreApplication::applicationFilePath());
    }
    // The failed start leaves the probe not listening.
    EXPECT_FALSE(probe.listening());
}
