// lumivoctl against the real agent on loopback with the X11 host on Xvfb: every verb's happy path,
// the failures a technician meets (wrong token, no agent, refused consent, agent errors) with their
// exit codes, and bad input refused before anything is sent.
#include "base/clock.h"
#include "canned_http_server.h"
#include "lumivoctl_fixture.h"
#include "remote/control_gate.h"
#include "server_process.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace lumivo;
using namespace lumivo::test;

namespace {

// A loopback port with nobody listening: a request there fails with exit 3, so exit 2 proves
// that nothing was sent.
constexpr quint16 kClosedPort = 9;

using Lumivoctl = LumivoctlOnAgent;

// Runs the same CLI-against-agent setup, but with the agent asking for consent before it lets
// control in.
class LumivoctlWithConsent : public LumivoctlOnAgent {
protected:
    // The flag is set in the constructor, so it is already in place when gtest calls the base
    // fixture's SetUp.
    LumivoctlWithConsent() { consentRequired = true; }
};

} // namespace

// The output must carry the device id "CLI" both as readable text and as JSON. The JSON port must
// equal the fixture's port, which shows which agent answered.
TEST_F(Lumivoctl, PingAndHealthReadableAndAsJson)
{
    const CliRun ping = cli({"ping"});
    ASSERT_EQ(ping.exitCode, 0) << describe(ping);
    EXPECT_TRUE(ping.out.contains("device:")) << describe(ping);
    EXPECT_TRUE(ping.out.contains("CLI"));

    const CliRun pingJson = cli({"ping", "--json"});
    ASSERT_EQ(pingJson.exitCode, 0) << describe(pingJson);
    EXPECT_EQ(pingJson.json()["deviceId"], "CLI");
    EXPECT_EQ(pingJson.json()["port"], port);

    const CliRun health = cli({"health"});
    ASSERT_EQ(health.exitCode, 0) << describe(health);
    EXPECT_TRUE(health.out.contains("watched programs: 0")) << describe(health);
    // Here --json comes before the verb, so the option is accepted on either side of it.
    const CliRun healthJson = cli({"--json", "health"});
    ASSERT_EQ(healthJson.exitCode, 0) << describe(healthJson);
    EXPECT_EQ(healthJson.json()["deviceId"], "CLI");
    EXPECT_TRUE(healthJson.json()["watchdog"].is_object());
    // The token never appears in anything the tool prints.
    for (const CliRun* run : {&ping, &pingJson, &health, &healthJson})
        EXPECT_FALSE(run->out.contains(kToken) || run->err.contains(kToken));
}

TEST_F(Lumivoctl, ScreenshotSavesTheRightDisplay)
{
    const QString file = home.path() + QStringLiteral("/right.jpg");
    const CliRun run = cli({"screenshot", "-d", "2", "--scale", "0.5", "-o", file});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    EXPECT_TRUE(run.out.contains("display 2 of 2")) << describe(run);
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    // Every JPEG starts with the start-of-image marker FF D8, so this shows that real JPEG data
    // was written and not a text or JSON answer.
    EXPECT_TRUE(bytes.startsWith("\xFF\xD8"));
    const DecodedImage image = decodeJpeg(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    EXPECT_EQ(image.width, 960);

    // Without -d the tool takes display 1. The JSON "bytes" must equal the size of the file on
    // disk, so the count covers what was actually written.
    const CliRun json = cli({"screenshot", "-o", file, "--json"});
    ASSERT_EQ(json.exitCode, 0) << describe(json);
    EXPECT_EQ(json.json()["display"], 1);
    EXPECT_EQ(json.json()["displayCount"], 2);
    EXPECT_EQ(json.json()["bytes"], QFileInfo(file).size());
}

// Coordinates on display 2 are offset by display 1's width of 1920. Example: 0.5,0.5 on display 2
// becomes 1920 + 960 = 2880, 540.
TEST_F(Lumivoctl, PointerVerbsLandOnTheNamedDisplay)
{
    struct Case {
        QStringList args;
        int x, y;
    };
    const Case cases[] = {
        {{"click", "0.5", "0.5", "-d", "2"}, 1920 + 960, 540},
        {{"move", "100", "200"}, 100, 200},
        {{"click", "50%", "25%", "--double"}, 960, 270},
        {{"move", "1919", "1079", "-d", "2"}, 1920 + 1919, 1079},
    };
    for (const Case& c : cases) {
        const CliRun run = cli(c.args);
        ASSERT_EQ(run.exitCode, 0) << c.args.join(' ').toStdString() << "\n" << describe(run);
        // The X server is synced before the pointer is read, so the position reflects the input
        // the agent just injected.
        client->sync();
        const PointerPosition pointer = client->pointer();
        EXPECT_EQ(pointer.x, c.x) << c.args.join(' ').toStdString();
        EXPECT_EQ(pointer.y, c.y) << c.args.join(' ').toStdString();
    }
}

// Each verb must be answered with ok:true and must leave an entry in the agent's history. The
// entry is the shown prefix followed by the input kind.
TEST_F(Lumivoctl, KeyboardAndWheelVerbsReachTheHost)
{
    const struct {
        QStringList args;
        const char* kind;
    } cases[] = {
        {{"key", "enter"}, "key"},      {{"type", "Hello hall 3"}, "type"},   {{"hotkey", "ctrl", "c"}, "hotkey"},
        {{"scroll", "-120"}, "scroll"}, {{"scroll", "--", "-240"}, "scroll"},
    };
    for (const auto& c : cases) {
        const CliRun run = cli(QStringList{"--json"} + c.args);
        ASSERT_EQ(run.exitCode, 0) << describe(run);
        EXPECT_EQ(run.json()["ok"], true) << describe(run);
        EXPECT_TRUE(historyHas(QStringLiteral("로컬 입력: input.") + QLatin1String(c.kind))) << c.kind;
    }
}

// Text containing non-ASCII characters must come back byte for byte. The get output adds one
// trailing newline.
TEST_F(Lumivoctl, ClipboardSetThenGet)
{
    const CliRun set = cli({"clipboard", "set", "전시관 3 hello"});
    ASSERT_EQ(set.exitCode, 0) << describe(set);
    // Setting counts as control activity, which the agent wants before it hands the text out.
    const CliRun get = cli({"clipboard", "get"});
    ASSERT_EQ(get.exitCode, 0) << describe(get);
    EXPECT_EQ(get.out, QByteArray("전시관 3 hello\n"));
    // "-" reads the text from standard input. "line one\nline two\n" is 18 characters, and the
    // expected length of 17 shows that the final newline is not counted.
    const CliRun fromStdin = cli({"clipboard", "set", "-", "--json"}, {true, "line one\nline two\n"});
    ASSERT_EQ(fromStdin.exitCode, 0) << describe(fromStdin);
    EXPECT_EQ(fromStdin.json()["length"], 17);
}

// Exit 8 means the confirmation was missing. An answer of "n" and an empty standard input both
// refuse.
TEST_F(Lumivoctl, PowerIsConfirmedOrRefusedBeforeAnythingIsSent)
{
    // The agent's delays are scaled by 0.001, so the 30 s and 5 s power delays run out within the
    // 10 s wait.
    AgentClock::instance().setDelayScale(0.001);
    const CliRun unconfirmed = cli({"power", "shutdown"}, {true, "n\n"});
    EXPECT_EQ(unconfirmed.exitCode, 8) << describe(unconfirmed);
    const CliRun noAnswer = cli({"power", "reboot"});
    EXPECT_EQ(noAnswer.exitCode, 8) << describe(noAnswer);
    // No banner notice and no platform action show that neither refused request ever reached the
    // agent.
    EXPECT_FALSE(agent->gate().bannerNotice().has_value());
    EXPECT_TRUE(platform->actions.empty());

    // The braces give the run its token flag, its standard input and, third, the agent port. Here
    // "y" confirms the request.
    const CliRun confirmed = cli({"power", "shutdown", "--delay", "30"}, {true, "y\n"});
    ASSERT_EQ(confirmed.exitCode, 0) << describe(confirmed);
    EXPECT_TRUE(confirmed.out.contains("shutting down in 30 s")) << describe(confirmed);
    // --yes skips the prompt. Without --delay, a reboot reports a delay of 5 seconds.
    const CliRun reboot = cli({"power", "reboot", "--yes", "--json"});
    ASSERT_EQ(reboot.exitCode, 0) << describe(reboot);
    EXPECT_EQ(reboot.json()["action"], "reboot");
    EXPECT_EQ(reboot.json()["delaySec"], 5);
    // Both the shutdown and the reboot must reach the platform, which makes two actions.
    EXPECT_TRUE(waitUntil([&] { return platform->actions.size() == 2; }, std::chrono::seconds(10)));
    // The clock goes back to normal speed so that later tests see real delays.
    AgentClock::instance().reset();
}

// "command" passes the type and the JSON argument through unchanged. Scale 0.25 of a 1920-wide
// display gives a width of 480.
TEST_F(Lumivoctl, CommandSendsAnyTypeAndPrintsItsResult)
{
    const CliRun run = cli({"command", "screenshot", R"({"display": 2, "scale": 0.25})", "--json"});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    EXPECT_EQ(run.json()["display"], 2);
    EXPECT_EQ(run.json()["width"], 480);
    // Without --json, the result is printed in readable form. For files.list that starts with the
    // folder line.
    const CliRun readable = cli({"command", "files.list"});
    ASSERT_EQ(readable.exitCode, 0) << describe(readable);
    EXPECT_TRUE(readable.out.startsWith("folder: ")) << describe(readable);
}

// These commands are answered by other parts of the agent (watchdog, network tools, update);
// whatever the agent answers, the tool passes its text on, one line, exit 1 on failure. Every
// target stays on loopback.
TEST_F(Lumivoctl, NetworkWatchAndUpdateVerbsReportTheAgentsAnswer)
{
    const struct {
        QStringList args;
        const char* type;
    } cases[] = {
        {{"watch", "restart", "no such program"}, "watch_restart"},
        {{"wol", "relay", "00-11-22-33-44-55", "--broadcast", "127.255.255.255", "--port", "40009"}, "wol_relay"},
        {{"wol", "probe", "status"}, "wol_probe"},
        {{"pjlink", "127.0.0.1", "power", "status", "--port", "9"}, "pjlink"},
        {{"update", "http://127.0.0.1:9/agent.dmg"}, "update"},
    };
    for (const auto& c : cases) {
        // Each case gets a 20 s timeout, because the loopback targets may answer slowly or not at
        // all.
        const CliRun run = cli(c.args + QStringList{"--timeout", "20"});
        const std::string label = c.args.join(' ').toStdString();
        // Either the agent's answer is a success or it is an agent error. Any other exit code,
        // such as 3 or 7, would mean the tool failed in its own right.
        ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << label << "\n" << describe(run);
        if (run.exitCode == 1) {
            EXPECT_TRUE(run.err.startsWith("lumivoctl: agent error")) << label << "\n" << describe(run);
            EXPECT_EQ(run.err.count('\n'), 1) << label;
            // When the agent does not handle a type, the message must name that exact command
            // type.
            if (run.err.contains("unsupported command")) {
                EXPECT_TRUE(run.err.contains(QByteArray("unsupported command: ") + c.type)) << describe(run);
            }
        }
    }
}

TEST_F(Lumivoctl, TokenAndReachFailuresHaveTheirExitCodes)
{
    // With {false} no token is given. A missing token exits 4 and names the environment variable
    // to set.
    const CliRun noToken = cli({"files", "ls"}, {false});
    EXPECT_EQ(noToken.exitCode, 4) << describe(noToken);
    EXPECT_TRUE(noToken.err.contains("LUMIVO_TOKEN"));

    // A rejected token also exits 4. The message must never echo the token that was tried.
    const CliRun wrong = cli({"--token", "WRONG", "files", "ls"}, {false});
    EXPECT_EQ(wrong.exitCode, 4) << describe(wrong);
    EXPECT_TRUE(wrong.err.contains("visible to other users")) << describe(wrong);
    EXPECT_FALSE(wrong.err.contains("WRONG"));

    const QString tokenFile = home.path() + QStringLiteral("/token");
    QFile file(tokenFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The token file ends in a newline, and the tool must still read the token correctly from it.
    file.write(QByteArray(kToken) + "\n");
    file.close();
    const CliRun fromFile = cli({"--token-file", tokenFile, "files", "ls"}, {false});
    EXPECT_EQ(fromFile.exitCode, 0) << describe(fromFile);
    EXPECT_TRUE(fromFile.err.isEmpty());

    // The third brace value points the tool at the closed port. With --json, the failure still
    // yields JSON that carries exit code 3.
    const CliRun unreachable = cli({"ping", "--json"}, {true, {}, kClosedPort});
    EXPECT_EQ(unreachable.exitCode, 3) << describe(unreachable);
    EXPECT_TRUE(unreachable.err.contains("cannot reach the agent at 127.0.0.1:9"));
    EXPECT_EQ(unreachable.json()["exitCode"], 3);

    // An agent failure exits 1, and the stderr line keeps the HTTP status and the agent's message
    // verbatim.
    const CliRun agentError = cli({"files", "get", "missing.bin", "--json"});
    EXPECT_EQ(agentError.exitCode, 1) << describe(agentError);
    EXPECT_EQ(agentError.err, QByteArray("lumivoctl: agent error (HTTP 500): file not found: missing.bin\n"));
    EXPECT_EQ(agentError.json()["ok"], false);
}

TEST_F(LumivoctlWithConsent, RefusedConsentAndEndedControlExitWithFive)
{
    // The tool is started without waiting for it to finish, so the test can answer the consent
    // prompt while the request is held.
    auto process = startCli({"screenshot", "-o", home.path() + QStringLiteral("/x.jpg")});
    ASSERT_TRUE(waitUntil([&] { return agent->gate().consentPromptOpen(); }, std::chrono::seconds(20)));
    agent->gate().respondConsent(false);
    // The refusal ends the run with exit 5, and no screenshot file is created.
    const CliRun refused = finish(*process);
    EXPECT_EQ(refused.exitCode, 5) << describe(refused);
    EXPECT_TRUE(refused.err.contains("consent_denied")) << describe(refused);
    EXPECT_FALSE(QFile::exists(home.path() + QStringLiteral("/x.jpg")));

    // Once the remote session has ended, the next control request also exits 5, this time with
    // control_ended.
    agent->gate().endRemoteSession();
    const CliRun ended = cli({"click", "0.5", "0.5"});
    EXPECT_EQ(ended.exitCode, 5) << describe(ended);
    EXPECT_TRUE(ended.err.contains("control_ended")) << describe(ended);
}

TEST_F(Lumivoctl, BadInputIsRefusedBeforeAnythingIsSent)
{
    const QString missingFolder = home.path() + QStringLiteral("/no/such/folder/x.jpg");
    const struct {
        QStringList args;
        int exitCode;
        const char* message;
    } cases[] = {
        {{"frobnicate"}, 2, "unknown verb 'frobnicate'"},
        {{"ping", "--frobnicate"}, 2, "unknown option '--frobnicate'"},
        {{"files"}, 2, "'files' needs one of: ls, get, put, rm"},
        {{"power", "reboot", "--delay", "5"}, 2, "does not take option '--delay'"},
        {{"wol", "relay", "00:11:22:33:44"}, 2, "is not a MAC address"},
        {{"wol", "relay", "00:11:22:33:44:gg"}, 2, "is not a MAC address"},
        {{"pjlink", "scan", "192.168.0/24"}, 2, "is not an IPv4 network"},
        {{"pjlink", "scan", "192.168.0.300/24"}, 2, "is not an IPv4 network"},
        {{"pjlink", "scan", "192.168.0.0/33"}, 2, "is not an IPv4 network"},
        {{"click", "0.5", "200"}, 2, "both as fractions or both as pixels"},
        {{"click", "left", "top"}, 2, "is neither a fraction"},
        {{"type", QString(5000, u'x')}, 2, "type takes at most 4000"},
        {{"command", "health", "[1, 2]"}, 2, "must be a JSON object"},
        {{"command", "health", "{\"a\":" + QString(10000, u'[') + QString(10000, u']') + "}"}, 2,
         "must be a JSON object"},
        {{"--agent", "host:99999", "ping"}, 2, "is not a port number"},
        {{"files", "get", "../etc/passwd"}, 2, "is not a file name of the transfer folder"},
        {{"files", "put", "/no/such/file.bin"}, 6, "/no/such/file.bin does not exist"},
        {{"screenshot", "-o", missingFolder}, 6, "cannot write"},
        {{"files", "get", "a.bin", "-o", missingFolder}, 6, "cannot write"},
    };
    for (const auto& c : cases) {
        const CliRun run = cli(c.args, {true, {}, kClosedPort});
        // The label is cut to 80 characters, because some arguments are thousands of characters
        // long.
        const std::string label = c.args.join(' ').left(80).toStdString();
        EXPECT_EQ(run.exitCode, c.exitCode) << label << "\n" << describe(run);
        EXPECT_TRUE(run.err.contains(c.message)) << label << "\n" << describe(run);
        if (c.exitCode == 2) {
            EXPECT_TRUE(run.err.contains("usage: lumivoctl")) << label;
        }
    }

    // An option error with --json still produces a JSON body that carries exit code 2.
    const CliRun asJson = cli({"--json", "ping", "--bogus"}, {true, {}, kClosedPort});
    EXPECT_EQ(asJson.exitCode, 2);
    EXPECT_EQ(asJson.json()["exitCode"], 2);

    // A byte sequence that is not UTF-8 can only come through a shell.
    QProcess shell;
    // The binary is passed as $0, and the shell builds the argument itself. QProcess only passes
    // QString arguments, so it cannot create bytes that are invalid UTF-8.
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("exec \"$0\" --agent 127.0.0.1:9 type \"$(printf 'a\\377b')\""),
                 QStringLiteral(LUMIVOCTL_BINARY)});
    ASSERT_TRUE(shell.waitForFinished(10000));
    EXPECT_EQ(shell.exitCode(), 2);
    EXPECT_TRUE(shell.readAllStandardError().contains("is not valid UTF-8"));
}

// This test needs no agent, since help, the manual and the completion script are all produced by
// the binary alone.
TEST(LumivoctlHelp, EveryVerbHasHelpWithExamplesAndTheManualMatches)
{
    auto run = [](const QStringList& args) {
        QProcess process;
        process.start(QStringLiteral(LUMIVOCTL_BINARY), args);
        EXPECT_TRUE(process.waitForFinished(10000));
        return std::make_pair(process.exitCode(), process.readAllStandardOutput());
    };
    const auto [status, overview] = run({"--help"});
    EXPECT_EQ(status, 0);
    const auto [manualStatus, manual] = run({"--generate-manual"});
    EXPECT_EQ(manualStatus, 0);
    EXPECT_TRUE(manual.contains(".SH EXIT STATUS"));
    const auto [completionStatus, completion] = run({"--generate-bash-completion"});
    EXPECT_TRUE(completion.contains("complete -F _lumivoctl lumivoctl"));
    // Each verb must be listed in the overview indented by two spaces. It must have its own --help
    // with usage, examples and exit status, and its own manual section.
    for (const char* verb :
         {"ping",      "health",         "pair",          "screenshot",    "click",         "move",     "scroll",
          "key",       "type",           "hotkey",        "clipboard get", "clipboard set", "files ls", "files get",
          "files put", "files rm",       "watch restart", "wol relay",     "wol probe",     "pjlink",   "pjlink scan",
          "update",    "power shutdown", "power reboot",  "command"}) {
        EXPECT_TRUE(overview.contains(QByteArray("  ") + verb)) << verb;
        // A two-word verb such as "files ls" is split into separate arguments before --help is
        // appended.
        const auto [verbStatus, help] = run(QString::fromLatin1(verb).split(' ') + QStringList{"--help"});
        EXPECT_EQ(verbStatus, 0) << verb;
        EXPECT_TRUE(help.contains(QByteArray("usage: lumivoctl ") + verb)) << verb;
        EXPECT_TRUE(help.contains("examples:\n  lumivoctl")) << verb;
        EXPECT_TRUE(help.contains("exit status:")) << verb;
        EXPECT_TRUE(manual.contains(QByteArray(".SS lumivoctl ") + QByteArray(verb))) << verb;
    }
}

// The fixture's agent is already paired as "CLI". Pairing must fetch a new identity from the
// management server and hand it to the agent.
TEST_F(Lumivoctl, PairTakesTheIdentityFromTheServerAndPushesItToTheAgent)
{
    mgmt_test::ServerProcess server;
    QString error;
    ASSERT_TRUE(server.start({"--install-code", "HALL-7"}, error)) << error.toStdString();

    // A wrong install code fails at the server. The tool exits 1 and passes on the server's HTTP
    // status and reason.
    const CliRun wrongCode = cli({"pair", "--install-code", "NOPE", "--server", server.baseUrl()});
    EXPECT_EQ(wrongCode.exitCode, 1) << describe(wrongCode);
    EXPECT_TRUE(wrongCode.err.contains("the server refused the install code (HTTP 400): invalid install code"))
        << describe(wrongCode);

    // An agent that is paired already takes a new pairing only from a caller with its token.
    const CliRun withoutToken = cli({"pair", "--install-code", "HALL-7", "--server", server.baseUrl()}, {false});
    EXPECT_EQ(withoutToken.exitCode, 1) << describe(withoutToken);
    EXPECT_TRUE(withoutToken.err.contains("already paired"));
    // The refused pairing leaves the agent's device id unchanged.
    EXPECT_EQ(agent->config()->deviceId, u"CLI");

    // The leading space and the lower case are accepted and normalized to "HALL-7". The trailing
    // slash on the server URL is dropped before it is stored as apiUrl.
    const CliRun paired = cli({"pair", "--install-code", " hall-7", "--server", server.baseUrl() + "/", "--json"});
    ASSERT_EQ(paired.exitCode, 0) << describe(paired);
    const QString deviceId = QString::fromStdString(paired.json()["deviceId"].get<std::string>());
    EXPECT_TRUE(deviceId.startsWith(u"dev-"));
    EXPECT_EQ(paired.json()["installCode"], "HALL-7");
    EXPECT_FALSE(paired.out.contains("token"));
    // The agent applies the new configuration on its own schedule. The wait also covers its local
    // API coming back with a port.
    ASSERT_TRUE(waitUntil([&] {
        return agent->config() && agent->config()->deviceId == deviceId && agent->localApi().httpPort().has_value();
    }));
    EXPECT_EQ(agent->config()->apiUrl, server.baseUrl());
    // Pairing must replace the agent's token with a new one.
    EXPECT_NE(agent->config()->token, QString::fromLatin1(kToken));
}

namespace {

// The default exit code of -1 remains when the process did not finish within the wait.
struct CannedRun {
    int exitCode = -1;
    QByteArray err;
};

// lumivoctl with a token against a canned agent, run to its end.
CannedRun runAgainst(const CannedHttpServer& agent, const QStringList& args)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LUMIVO_TOKEN"), QStringLiteral("T"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(LUMIVOCTL_BINARY),
                  QStringList{QStringLiteral("--agent"), QStringLiteral("127.0.0.1:%1").arg(agent.serverPort())} + args);
    // If the tool is still running after 30 s, the run gives up and returns the default CannedRun.
    if (!waitUntil([&] { return process.state() == QProcess::NotRunning; }, std::chrono::seconds(30)))
        return {};
    return {process.exitCode(), process.readAllStandardError()};
}

} // namespace

// The tool must show the person a sentence and never the host's internal exception text. Both
// cases exit 1.
TEST(LumivoctlPlainFailures, ThePersonReadsTheAgentsSentenceNotTheHostsInternals)
{
    // A canned agent answering /input/key as a display-less one does: the sentence for people when
    // it sends one, and the host's "no such method" put plainly when it is an agent without one.
    const QByteArray internal = "MissingPluginException(No implementation found for method input on channel "
                                "lumivo_remote_agent/system)";
    struct Case {
        QByteArray body;
        QByteArray expected;
    };
    // When the agent sends a "message", that sentence is printed. When it sends only "error", the
    // tool prints its own sentence naming "input".
    const Case cases[] = {
        {R"({"ok":false,"error":")" + internal + R"(","message":"The agent runs without a display."})",
         "lumivoctl: agent error (HTTP 500): The agent runs without a display.\n"},
        {R"({"ok":false,"error":")" + internal + R"("})",
         "lumivoctl: agent error (HTTP 500): the agent cannot do this here (it runs without a display or without "
         "its native host: no \"input\")\n"},
    };
    for (const Case& c : cases) {
        CannedHttpServer agent;
        agent.answer("/input/key", 500, c.body);
        const CannedRun run = runAgainst(agent, {QStringLiteral("key"), QStringLiteral("enter")});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, c.expected);
        EXPECT_FALSE(run.err.contains("MissingPluginException"));
    }
}

// Both answers are nested 100000 deep. The tool must report a bad answer with exit 7 instead of
// crashing.
TEST(LumivoctlHostileAgent, AnAnswerNestedPastTheBoundIsABadAnswerNotACrash)
{
    // Something on the LAN posing as an agent: its answers are read with the agent's own nesting
    // bound, so printing them can never run out of stack.
    const QByteArray deep = "{\"ok\":true,\"a\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    CannedHttpServer agent;
    agent.answer("/ping", 200, deep);
    agent.answer("/input/key", 500, deep);

    // A 200 answer it cannot parse is reported as a body that is not a JSON object.
    const CannedRun ping = runAgainst(agent, {QStringLiteral("ping"), QStringLiteral("--json")});
    EXPECT_EQ(ping.exitCode, 7) << ping.err.toStdString();
    EXPECT_TRUE(ping.err.contains("with a body that is not a JSON object")) << ping.err.toStdString();

    const CannedRun key = runAgainst(agent, {QStringLiteral("key"), QStringLiteral("enter")});
    // A failure whose body cannot be read is an answer the API does not promise.
    EXPECT_EQ(key.exitCode, 7) << key.err.toStdString();
    // For the unreadable 500 answer, only the HTTP status is reported, at the end of the line.
    EXPECT_TRUE(key.err.endsWith("answered HTTP 500\n")) << key.err.toStdString();
}
