// PJLink against simulated projectors on loopback addresses of this test's own network: the
// client's failure texts, the command's sequences, the scan of 127.0.0.0/24, and no socket left
// open whatever the projectors do.
#include "base/clock.h"
#include "base/errors.h"
#include "network/pjlink_client.h"
#include "network/pjlink_commands.h"
#include "pjlink_simulator.h"
#include "recording_agent.h"
#include "test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace lumivo;
using namespace std::chrono_literals;
using Sim = lumivo::sim::PjlinkSimulator;

namespace {

// Owns every simulator a test starts, so their listening sockets stay open until the fixture is
// destroyed after the test.
class Pjlink : public ::testing::Test {
protected:
    // Tests change the delay scale of the AgentClock singleton; resetting it here keeps one test's
    // scale from reaching the next.
    void TearDown() override { AgentClock::instance().reset(); }

    // A projector on 127.0.0.`last`:4352.
    Sim& projector(int last, const std::function<void(Sim::Settings&)>& edit = {})
    {
        Sim::Settings settings;
        if (edit)
            edit(settings);
        // Held by unique_ptr so the reference returned below stays valid when later calls grow the
        // vector.
        auto sim = std::make_unique<Sim>(std::move(settings));
        const bool listening = sim->listen(QHostAddress(QStringLiteral("127.0.0.%1").arg(last)), 4352);
        // A failed listen only marks the test failed; the simulator is still kept and returned, so
        // the test runs on and reports its later mismatches too.
        EXPECT_TRUE(listening) << sim->errorString().toStdString();
        sims.push_back(std::move(sim));
        return *sims.back();
    }
    static QString host(int last) { return QStringLiteral("127.0.0.%1").arg(last); }

    // The failure text of a send, or "" when it succeeded.
    static QString sendFailure(PjlinkClient client, const QString& command = QStringLiteral("POWR"),
                               const QString& parameter = QStringLiteral("?"))
    {
        // An AgentError becomes its text, so callers compare one string for success (empty) and
        // for each kind of failure.
        try {
            test::run(client.send(command, parameter));
            return {};
        } catch (const AgentError& error) {
            return error.text();
        }
    }
    QString commandFailure(const Json& payload)
    {
        try {
            test::run(pjlinkCommand(agent, payload));
            return {};
        } catch (const AgentError& error) {
            return error.text();
        }
    }

    test::RecordingAgent agent;
    std::vector<std::unique_ptr<Sim>> sims;
};

// Returns the call as a task instead of running it, so a test can create many calls before running
// any. A failure becomes an object with only "error", which has no "ok" key.
QCoro::Task<Json> commandOrError(test::RecordingAgent& agent, int last)
{
    Json payload = Json::object();
    payload["host"] = QStringLiteral("127.0.0.%1").arg(last).toStdString();
    try {
        co_return co_await pjlinkCommand(agent, payload);
    } catch (const AgentError& error) {
        Json failed = Json::object();
        failed["error"] = error.text().toStdString();
        co_return failed;
    }
}

// Counts this process's open descriptors as the entries of /proc/self/fd. QDir::System is needed
// because a socket's entry is a link that resolves to no file, and Qt lists such entries only with
// that filter.
int openDescriptors()
{
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}

} // namespace

// The steps run in order against shared projector state. INPT 31 answers ERR3 only because the
// lamp is still off, and INPT 32 succeeds after POWR 1 has switched it on.
TEST_F(Pjlink, SendsCommandsAndKeepsTheProjectorsState)
{
    projector(2);
    Sim& locked = projector(3, [](Sim::Settings& s) { s.password = QStringLiteral("JBMIAProjectorLink"); });
    PjlinkClient open(host(2));
    PjlinkClient withPassword(host(3), 4352, QStringLiteral("JBMIAProjectorLink"));
    PjlinkClient wrongPassword(host(3), 4352, QStringLiteral("nope"));

    // Refusals such as ERR1 to ERR3 and a wrong password come back as answers with ok false, not
    // as exceptions.
    const struct {
        PjlinkClient* client;
        const char* command;
        const char* parameter;
        const char* value;
        bool ok;
    } steps[] = {
        {&open, "POWR", "?", "0", true},
        {&open, "INPT", "31", "ERR3", false}, // lamp off
        {&open, "POWR", "1", "OK", true},
        {&open, "INPT", "32", "OK", true},
        {&open, "INPT", "?", "32", true},
        {&open, "INPT", "99", "ERR2", false},
        {&open, "ABCD", "?", "ERR1", false},
        {&open, "POWR", "7", "ERR2", false},
        {&withPassword, "POWR", "1", "OK", true},
        {&withPassword, "NAME", "?", "Hall A Projector", true},
        {&wrongPassword, "POWR", "?", "PJLINK ERRA", false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.command) + " " + s.parameter);
        const PjlinkResponse answer =
            test::run(s.client->send(QString::fromLatin1(s.command), QString::fromLatin1(s.parameter)));
        EXPECT_EQ(answer.value, QString::fromUtf8(s.value));
        EXPECT_EQ(answer.ok, s.ok);
    }
    // Only withPassword's POWR 1 reached the locked projector, and the single rejected attempt is
    // the wrongPassword step.
    EXPECT_EQ(locked.power(), u"1");
    EXPECT_EQ(locked.authFailures(), 1);
    EXPECT_EQ(test::run(open.powerOff()).value, u"OK");
    // sims[0] is the projector on .2, the one `open` talks to.
    EXPECT_EQ(sims[0]->power(), u"0");

    // A failing projector's ERR4 is also an answer value, not an error.
    projector(4, [](Sim::Settings& s) { s.failing = true; });
    EXPECT_EQ(test::run(PjlinkClient(host(4)).powerOn()).value, u"ERR4");
}

// Each kind of misbehaviour maps to exactly one failure text within a bounded time, with every
// client given a 200 ms limit.
TEST_F(Pjlink, EveryFailureHasItsTextAndABoundedTime)
{
    projector(10, [](Sim::Settings& s) { s.password = QStringLiteral("secret"); });
    projector(11, [](Sim::Settings& s) { s.mode = Sim::Mode::Garbage; });
    projector(12, [](Sim::Settings& s) { s.mode = Sim::Mode::Silent; });
    projector(13, [](Sim::Settings& s) { s.mode = Sim::Mode::EndlessLine; });
    projector(14, [](Sim::Settings& s) { s.mode = Sim::Mode::CloseMidLine; });
    projector(15, [](Sim::Settings& s) { s.mode = Sim::Mode::NoToken; });
    projector(16, [](Sim::Settings& s) { s.lineDelay = 400ms; });
    const auto limit = 200ms;
    // Case 13 shows the banner cut at kMaxLineBytes, and case 14 keeps what arrived before the
    // close. Case 17 has no simulator, so the connect is refused.
    const struct {
        int last;
        QString failure;
    } cases[] = {
        {10, QStringLiteral("PjlinkException: Projector requires password")},
        {11,
         QStringLiteral("PjlinkException: Invalid PJLink banner: \uFFFD\uFFFD\uFFFD( not a projector \uFFFD\uFFFD")},
        {12, QStringLiteral("PjlinkException: Timeout connecting to 127.0.0.12:4352")},
        {13, QStringLiteral("PjlinkException: Invalid PJLink banner: ") + QString(PjlinkClient::kMaxLineBytes, u'x')},
        {14, QStringLiteral("PjlinkException: Invalid PJLink banner: PJLI")},
        {15, QStringLiteral("PjlinkException: Invalid PJLink banner: PJLINK 1")},
        {16, QStringLiteral("PjlinkException: Timeout connecting to 127.0.0.16:4352")}, // slower than the limit
        {17, QStringLiteral("PjlinkException: Socket error: Connection refused")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(sendFailure(PjlinkClient(host(c.last), 4352, std::nullopt, limit)), c.failure);
        // limit.count() is in milliseconds, so each failure must arrive within 2000 ms.
        EXPECT_LT(clock.elapsed(), 10 * limit.count()); // bounded, with room for a busy machine
    }
    EXPECT_EQ(sendFailure(PjlinkClient(host(16), 0)), QStringLiteral("PjlinkException: Socket error: Invalid port 0"));
    // A parameter cannot carry a second command.
    EXPECT_EQ(sendFailure(PjlinkClient(host(16)), QStringLiteral("INPT"), QStringLiteral("31\r%1POWR 0")),
              QStringLiteral("PjlinkException: Invalid command: line break in INPT"));
    // sims.back() is the projector on .16. Its one connection is the timed-out case above, so
    // neither the port 0 send nor the rejected line break reached it.
    EXPECT_EQ(sims.back()->connections(), 1);

    // The slow projector answers when the limit allows it.
    EXPECT_EQ(
        test::run(PjlinkClient(host(16), 4352, std::nullopt, 2s).send(QStringLiteral("POWR"), QStringLiteral("?")))
            .value,
        u"0");
}

// probe() sorts hosts into three outcomes: open, asking for a password, and anything else. The
// last includes garbage, silence and no listener at .24.
TEST_F(Pjlink, ProbeTellsOpenAuthAndEverythingElse)
{
    projector(20);
    projector(21, [](Sim::Settings& s) { s.password = QStringLiteral("x"); });
    projector(22, [](Sim::Settings& s) { s.mode = Sim::Mode::Garbage; });
    projector(23, [](Sim::Settings& s) { s.mode = Sim::Mode::Silent; });
    const std::pair<int, PjlinkProbe> cases[] = {{20, PjlinkProbe::open},
                                                 {21, PjlinkProbe::auth},
                                                 {22, PjlinkProbe::notPjlink},
                                                 {23, PjlinkProbe::notPjlink},
                                                 {24, PjlinkProbe::notPjlink}};
    for (const auto& [last, expected] : cases)
        EXPECT_EQ(toString(test::run(PjlinkClient(host(last), 4352, std::nullopt, 150ms).probe())), toString(expected))
            << last;
}

// Without switch fields the command runs the query sequence; with them it sends only switching
// commands. The cases share one projector and run in order, each starting from the state the
// previous one left.
TEST_F(Pjlink, CommandRunsTheQuerySequenceOrSwitches)
{
    AgentClock::instance().setDelayScale(0.01);
    Sim& sim = projector(30);
    // The host is trimmed before use, as the "host" in the result shows.
    const Json state = test::run(pjlinkCommand(agent, {{"host", " 127.0.0.30 "}, {"targetDeviceId", "proj-1"}}));
    EXPECT_EQ(state, Json({{"ok", true},
                           {"host", "127.0.0.30"},
                           {"targetDeviceId", "proj-1"},
                           {"power", "0"},
                           {"lamp", "1234 0"},
                           {"name", "Hall A Projector"},
                           {"error", "000000"}})); // INPT answers ERR3 while the lamp is off: left out
    // INPT ? is still sent, though its ERR3 answer is dropped from the result.
    EXPECT_EQ(sim.commands(), QStringList({"POWR ?", "LAMP ?", "NAME ?", "INPT ?", "ERST ?"}));
    EXPECT_EQ(agent.messages().last(), u"PJLink → 127.0.0.30:4352 power= input=- [proj-1]");

    // Case 1 sends only POWR 0, though its history names input 31. Case 2 leaves the lamp on,
    // which is why case 3's lone INPT 11 answers OK. "standby" and query false send nothing.
    const struct {
        Json payload;
        QStringList sent;
        Json answers;
        QString history;
    } cases[] = {
        {{{"power", "OFF"}, {"input", "31"}}, {"POWR 0"}, {{"power", "OK"}}, QStringLiteral("power=off input=31")},
        {{{"power", " on "}, {"input", 32}},
         {"POWR 1", "INPT 32"},
         {{"power", "OK"}, {"input", "OK"}},
         QStringLiteral("power=on input=32")},
        {{{"input", "11"}}, {"INPT 11"}, {{"input", "OK"}}, QStringLiteral("power= input=11")},
        {{{"power", "standby"}}, {}, Json::object(), QStringLiteral("power=standby input=-")},
        {{{"query", false}}, {}, Json::object(), QStringLiteral("power= input=-")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload.dump());
        // Counting first lets mid(before) isolate this call's commands.
        const qsizetype before = sim.commands().size();
        Json payload = c.payload;
        payload["host"] = "127.0.0.30";
        const Json result = test::run(pjlinkCommand(agent, payload));
        EXPECT_EQ(sim.commands().mid(before), c.sent);
        // targetDeviceId defaults to an empty string when the payload has none.
        Json expected = {{"ok", true}, {"host", "127.0.0.30"}, {"targetDeviceId", ""}};
        for (const auto& [key, value] : c.answers.items())
            expected[key] = value;
        EXPECT_EQ(result, expected);
        EXPECT_EQ(agent.messages().last(), QStringLiteral("PJLink → 127.0.0.30:4352 ") + c.history);
    }

    EXPECT_EQ(commandFailure({{"port", 4352}}), u"Invalid argument(s): pjlink: host 누락");
    EXPECT_EQ(commandFailure({{"host", "127.0.0.31"}}), u"PjlinkException: Socket error: Connection refused");
    projector(32, [](Sim::Settings& s) { s.password = QStringLiteral("pw"); });
    // A blank password counts as none, while " pw " is trimmed and accepted; an empty failure text
    // means success.
    EXPECT_EQ(commandFailure({{"host", "127.0.0.32"}, {"password", "  "}}),
              u"PjlinkException: Projector requires password");
    EXPECT_EQ(commandFailure({{"host", "127.0.0.32"}, {"password", " pw "}, {"power", "on"}}), u"");
    EXPECT_EQ(commandFailure({{"host", "127.0.0.30"}, {"port", "-1"}}),
              u"PjlinkException: Socket error: Invalid port -1");
    EXPECT_EQ(commandFailure({{"host", "127.0.0.30"}, {"port", 70000}}),
              u"PjlinkException: Socket error: Invalid port 70000");
    // Truncated to 32 bits this value would become 4352, the live projector's port. The expected
    // text shows that the whole value is kept and refused.
    EXPECT_EQ(commandFailure({{"host", "127.0.0.30"}, {"port", "4294971648"}}), // 4352 + 2^32
              u"PjlinkException: Socket error: Invalid port 4294971648");
}

TEST_F(Pjlink, ScanFindsTheProjectorsOfTheLoopbackSubnetSorted)
{
    projector(200, [](Sim::Settings& s) { s.name = QStringLiteral("  Lobby  "); });
    projector(7, [](Sim::Settings& s) { s.password = QStringLiteral("pw"); });
    projector(30, [](Sim::Settings& s) { s.name = QString(); });
    projector(31, [](Sim::Settings& s) { s.mode = Sim::Mode::Garbage; });
    const Json result =
        test::run(pjlinkScan(agent, {{"cidr", "127.0.0.99/24"}, {"timeoutMs", 300}, {"concurrency", "64"}}));
    EXPECT_EQ(result["ok"], true);
    EXPECT_EQ(result["subnet"], "127.0.0.0/24");
    EXPECT_FALSE(result.contains("notes"));
    const Json expected = Json::array({
        {{"ip", "127.0.0.7"}, {"needsAuth", true}},
        {{"ip", "127.0.0.30"},
         {"needsAuth", false},
         {"name", nullptr},
         {"manufacturer", "Lumivo Labs"},
         {"model", "SIM-1"},
         {"power", "0"}},
        {{"ip", "127.0.0.200"},
         {"needsAuth", false},
         {"name", "Lobby"},
         {"manufacturer", "Lumivo Labs"},
         {"model", "SIM-1"},
         {"power", "0"}},
    });
    // The list is sorted by address value (.7, .30, .200); text order would put .200 first.
    EXPECT_EQ(result["projectors"], expected);
    EXPECT_EQ(agent.messages().last(), u"PJLink 스캔: 3대 발견 (127.0.0.0/24)");
    // sims[1] is the password projector on .7.
    EXPECT_EQ(sims[1]->authFailures(), 0); // the scan never authenticates
}

TEST_F(Pjlink, ScanRefusesWhatIsNotAnIpv4SubnetAndClampsItsLimits)
{
    for (const char* cidr :
         {"10.1.2", "projector.local", "::1", "fe80::1/64", "999.1.1.1", "10.1.-2.3", "garbage/24", "1.2.3.4.5"}) {
        const Json result = test::run(pjlinkScan(agent, {{"cidr", cidr}}));
        EXPECT_EQ(result, Json({{"ok", false}, {"error", "스캔할 서브넷을 찾지 못함"}, {"projectors", Json::array()}}))
            << cidr;
    }
    projector(40);
    // Out-of-range limits are clamped, with one note per clamp. A non-number timeout gives no
    // note, and concurrency stops at 254, the host count of a /24 (256 minus network and
    // broadcast).
    const struct {
        Json timeoutMs;
        Json concurrency;
        Json notes;
    } cases[] = {
        {0, 0, {"timeoutMs 0 clamped to 50", "concurrency 0 clamped to 1"}},
        {"99999999", -3, {"timeoutMs 99999999 clamped to 10000", "concurrency -3 clamped to 1"}},
        {"abc", 10000, {"concurrency 10000 clamped to 254"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.notes.dump());
        const Json result = test::run(
            pjlinkScan(agent, {{"cidr", "127.0.0.0"}, {"timeoutMs", c.timeoutMs}, {"concurrency", c.concurrency}}));
        EXPECT_EQ(result["notes"], c.notes);
        // ASSERT, so [0] below is never read from an empty list.
        ASSERT_EQ(result["projectors"].size(), 1u);
        EXPECT_EQ(result["projectors"][0]["ip"], "127.0.0.40");
    }
}

// Commands and a scan at once, against projectors that misbehave in every way: afterwards
// exactly the descriptors of before are open.
TEST_F(Pjlink, NoSocketOutlivesItsCall)
{
    // Projectors .50 to .54 cover good, silent, endless-line, garbage and password behaviour; .55
    // has no listener, so connects are refused.
    projector(50);
    projector(51, [](Sim::Settings& s) { s.mode = Sim::Mode::Silent; });
    projector(52, [](Sim::Settings& s) { s.mode = Sim::Mode::EndlessLine; });
    projector(53, [](Sim::Settings& s) { s.mode = Sim::Mode::Garbage; });
    projector(54, [](Sim::Settings& s) { s.password = QStringLiteral("pw"); });
    test::spin(50ms);
    const int before = openDescriptors();

    AgentClock::instance().setDelayScale(0.1); // the commands' 2 s limit becomes 200 ms
    std::vector<QCoro::Task<Json>> calls;
    // i % 6 spreads 40 calls over .50 to .55; .50 gets i = 0, 6, ..., 36, which is 7 calls.
    for (int i = 0; i < 40; ++i)
        calls.push_back(commandOrError(agent, 50 + i % 6));
    const Json scan =
        test::run(pjlinkScan(agent, {{"cidr", "127.0.0.0/24"}, {"timeoutMs", 150}, {"concurrency", 100}}));
    int failures = 0;
    for (auto& call : calls) {
        const Json answer = test::run(std::move(call));
        if (!answer.contains("ok"))
            ++failures;
        else
            EXPECT_EQ(answer["name"], "Hall A Projector");
    }
    // Only .50 and the password projector .54 count as projectors.
    EXPECT_EQ(scan["projectors"].size(), 2u);
    EXPECT_EQ(failures, 40 - 7); // only the 7 calls to the well-behaved projector succeed
    // Sockets may close on later event-loop turns, so the count is polled until it is back at the
    // baseline.
    EXPECT_TRUE(test::waitUntil([&] { return openDescriptors() == before; })) << openDescriptors() << " vs " << before;
}
