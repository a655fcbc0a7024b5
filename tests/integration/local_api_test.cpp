/*
 * Drives a real RemoteAgent over loopback HTTP to check its LAN API: the route table and token
 * rules, CORS, pairing from the LAN, malformed and hostile input, port fallback, request ordering,
 * consent prompts, a stalled update download and restart. The fixture writes a JSON configuration
 * into a temporary home, starts the agent with port "0" and records the port it actually bound.
 * Each test then sends raw HTTP bytes through rawHttp or its own QTcpSocket and checks status,
 * headers and JSON body. It also checks what the agent keeps: history, last error, consent gate,
 * updater state and the configuration file on disk.
 */
#include "channel/system_channel.h"
#include "base/clock.h"
#include "app/remote_agent.h"
#include "l10n/tr.h"
#include "lan/local_api.h"
#include "network/network_identity.h"
#include "raw_http.h"
#include "recording_platform.h"
#include "remote/control_gate.h"
#include "test_support.h"
#include "update/updater.h"
#include "update_packages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <algorithm>

#include <gtest/gtest.h>

using namespace lumivo;
using lumivo::test::bodyOf;
using lumivo::test::httpRequest;
using lumivo::test::rawHttp;
using lumivo::test::RawAnswer;
using lumivo::test::TempHome;

namespace {

// Device token that startPaired writes into the configuration; tests present it as an X-Token
// header, a Bearer header, a query parameter or a body member.
constexpr char kToken[] = "TOK-123";

// An agent with its LAN API on a free loopback port.
class LocalApiTest : public ::testing::Test {
protected:
    // Merges the caller's keys over a loopback base, writes the result as the configuration file,
    // then builds and starts the agent synchronously through test::run. The base switches off the
    // update manifest, relay and command polling. Because ASSERT_TRUE in a void helper only
    // returns from the helper, a missing port leaves the calling test running with port still 0.
    void startAgent(Json config = Json::object())
    {
        Json base = {{"CMS_AGENT_BIND", "127.0.0.1"},
                     {"CMS_AGENT_PORT", "0"},
                     {"CMS_AGENT_UPDATE_MANIFEST_URL", ""},
                     {"CMS_AGENT_RELAY_ENABLED", "0"},
                     {"CMS_AGENT_COMMAND_ENABLED", "0"},
                     {"CMS_AGENT_API_URL", "http://127.0.0.1:9"}};
        // update replaces keys that exist in base and appends new ones, so PortFallback's
        // CMS_AGENT_PORT overrides the base "0" while keys like CMS_AGENT_PAIR_ORIGINS are added.
        base.update(config);
        home.writeConfig(QByteArray::fromStdString(base.dump()));
        // The agent is created only after the file is written, and shares the fixture's channel,
        // which must outlive it.
        agent = std::make_unique<RemoteAgent>(channel);
        test::run(agent->start());
        ASSERT_TRUE(agent->localApi().httpPort().has_value());
        port = *agent->localApi().httpPort();
    }
    void startPaired(Json config = Json::object())
    {
        // Set on the caller's copy before delegating, so extra keys such as
        // CMS_AGENT_CONSENT_REQUIRED travel with the pairing keys; ping then reports paired true.
        config["CMS_AGENT_DEVICE_ID"] = "DEV-1";
        config["CMS_AGENT_TOKEN"] = kToken;
        startAgent(config);
    }
    // The agent is destroyed first so its server stops before the clock is reset. AgentClock is a
    // singleton, so a delay scale set by one test would otherwise slow or speed the next.
    void TearDown() override
    {
        agent.reset();
        AgentClock::instance().reset();
    }
    // One request per fresh connection to the fixture's port; headers are extra raw header lines
    // added to the generated request.
    RawAnswer call(const QByteArray& method, const QByteArray& target, const QByteArray& body = {},
                   const QList<QByteArray>& headers = {})
    {
        return rawHttp(port, httpRequest(method, target, body, headers));
    }

    // Declared before agent, so these are destroyed after it, in reverse declaration order, and
    // stay valid while the agent shuts down.
    test::RecordingPlatform platform;
    TempHome home;
    SystemChannel channel;
    std::unique_ptr<RemoteAgent> agent;
    // Zero until startAgent succeeds; LocalPairing refreshes it after the agent restarts.
    quint16 port = 0;
};

} // namespace

TEST_F(LocalApiTest, RouteTable)
{
    startPaired();
    const QByteArray token = kToken;
    struct Case {
        QByteArray method;
        QByteArray target;
        QByteArray body;
        QList<QByteArray> headers;
        int status;
        const char* error; // "" when no error member is expected
    };
    // Authentication comes before route lookup: an unknown path without a token gets 401, and only
    // with one does it get 404. GET on /command is also 404, so the method is part of the route.
    // Authorization accepts "Bearer" only in that casing, and a bare token is refused. Failures
    // from missing native methods come back with their exception text unchanged.
    const Case cases[] = {
        {"GET", "/ping", {}, {}, 200, ""},
        {"GET", "/health", {}, {}, 200, ""},
        {"GET", "/screenshot", {}, {}, 401, "unauthorized"},
        // No host in this agent: the capture falls back to the command line, which Linux lacks.
        {"GET", "/screenshot?token=" + token, {}, {}, 500, "Bad state: no command-line screen capture on this system"},
        {"POST", "/command", R"({"type":"health"})", {}, 401, "unauthorized"},
        {"POST", "/command", R"({"type":"health"})", {"X-Token: wrong"}, 401, "unauthorized"},
        {"POST", "/command", R"({"type":"health"})", {"X-Token: " + token}, 200, ""},
        {"POST", "/command?token=" + token, R"({"type":"health"})", {}, 200, ""},
        {"POST", "/command", R"({"type":"health"})", {"Authorization: Bearer " + token}, 200, ""},
        {"POST", "/command", R"({"type":"health"})", {"Authorization: bearer " + token}, 401, "unauthorized"},
        {"POST", "/command", R"({"type":"health"})", {"Authorization: " + token}, 401, "unauthorized"},
        {"POST", "/command", R"({"type":"health","token":")" + token + R"("})", {}, 200, ""},
        {"POST", "/command", R"({"type":"nope","token":")" + token + R"("})", {}, 500,
         "Unsupported operation: unsupported command: nope"},
        {"GET", "/nowhere", {}, {}, 401, "unauthorized"},
        {"GET", "/nowhere", {}, {"X-Token: " + token}, 404, "not found"},
        {"GET", "/command", {}, {"X-Token: " + token}, 404, "not found"},
        {"POST", "/input/click", R"({"x":1})", {"X-Token: " + token}, 500,
         "MissingPluginException(No implementation found for method input on channel lumivo_remote_agent/system)"},
        {"POST", "/watch/restart", R"({"name":"kiosk"})", {}, 401, "unauthorized"},
        {"POST", "/watch/restart", R"({"name":"kiosk"})", {"X-Token: " + token}, 500,
         "Bad state: name not in watch list"},
        {"POST", "/settings/sleep/open", {}, {"X-Token: " + token}, 500,
         "MissingPluginException(No implementation found for method openSleepSettings on channel lumivo_remote_agent/system)"},
    };
    // Every answer, including 401, 404 and 500, must carry the wildcard allow-origin header.
    for (const Case& c : cases) {
        // Labels each failing expectation with the method and target of the case that produced it.
        SCOPED_TRACE((c.method + " " + c.target).toStdString());
        const RawAnswer answer = call(c.method, c.target, c.body, c.headers);
        EXPECT_EQ(answer.status, c.status);
        const Json body = bodyOf(answer);
        // An empty error string has a zero first character, so for those cases the body's error
        // member is not checked at all.
        if (*c.error) {
            EXPECT_EQ(body.value("error", std::string()), c.error);
        }
        EXPECT_EQ(answer.headers.value("access-control-allow-origin"), "*");
    }

    // The expected list is not alphabetical, so this comparison pins the order in which the agent
    // writes the ping members, not just their presence.
    const Json ping = bodyOf(call("GET", "/ping"));
    std::vector<std::string> keys;
    for (const auto& [key, value] : ping.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"ok", "host", "deviceId", "installCode", "venueName", "consentRequired",
                                              "mode", "paired", "agentVersion", "platform", "localIp", "mac",
                                              "macAddress", "port"}));
    EXPECT_EQ(ping["paired"], true);
    EXPECT_EQ(ping["platform"], "linux");
    // The reported port is the one actually bound, not the configured "0".
    EXPECT_EQ(ping["port"], port);

    // The same health command answered through the command route must echo the paired device id
    // inside result.
    const Json result = bodyOf(call("POST", "/command", R"({"type":"health"})", {"X-Token: " + token}));
    EXPECT_EQ(result["ok"], true);
    EXPECT_EQ(result["result"]["deviceId"], "DEV-1");
}

// Host-less failures keep their raw exception text in error and add a readable sentence in
// message.
TEST_F(LocalApiTest, HostlessAnswersKeepTheirErrorAndAddASentenceForPeople)
{
    startPaired();
    const QByteArray token = kToken;
    // Both routes depend on a native host method that this agent's channel cannot reach.
    for (const QByteArray& target : {QByteArray("/input/click"), QByteArray("/settings/sleep/open")}) {
        SCOPED_TRACE(target.toStdString());
        const Json body = bodyOf(call("POST", target, R"({"x":1})", {"X-Token: " + token}));
        // Only the exception prefix is fixed here; the body is printed when the expectation fails.
        EXPECT_TRUE(body.value("error", std::string()).starts_with("MissingPluginException(")) << body.dump();
        // The expected text goes through tr as well, so the check holds in whichever language tr
        // returns.
        EXPECT_EQ(body.value("message", std::string()),
                  tr("네이티브 호스트 없이 실행 중이라 이 기능을 쓸 수 없습니다.").toStdString());
    }
}

TEST_F(LocalApiTest, CorsHeadersAndOptions)
{
    startPaired();
    // OPTIONS on any path, even a nonexistent one, is answered 204 with an empty body and needs no
    // token.
    const RawAnswer options = call("OPTIONS", "/anything");
    EXPECT_EQ(options.status, 204);
    EXPECT_TRUE(options.body.isEmpty());
    const RawAnswer ping = call("GET", "/ping");
    for (const RawAnswer* answer : {&options, &ping}) {
        EXPECT_EQ(answer->headers.value("access-control-allow-origin"), "*");
        EXPECT_EQ(answer->headers.value("access-control-allow-methods"), "GET, POST, OPTIONS");
        EXPECT_EQ(answer->headers.value("access-control-allow-headers"), "Content-Type, Authorization, X-Token");
        // Header names are lowercased before the prefix test; exactly three CORS headers means
        // nothing beyond origin, methods and headers is granted.
        int cors = 0;
        for (const QByteArray& name : answer->headerNames)
            cors += name.toLower().startsWith("access-control-") ? 1 : 0;
        EXPECT_EQ(cors, 3);
    }
    // Ordinary answers declare JSON in UTF-8.
    EXPECT_EQ(ping.headers.value("content-type"), "application/json; charset=utf-8");
}

TEST_F(LocalApiTest, UnpairedAgentAnswersOnlyTheOpenRoutes)
{
    startAgent();
    const Json ping = bodyOf(call("GET", "/ping"));
    EXPECT_EQ(ping["paired"], false);
    // With no device id the agent is unpaired, yet ping still answers and reports the loaded
    // consent setting.
    EXPECT_EQ(ping["consentRequired"], false); // a configuration is loaded: its value counts
    // A blank token in the body, or a blank X-Token header, is refused rather than matching the
    // unpaired agent's absent token.
    EXPECT_EQ(call("POST", "/command", R"({"type":"health","token":""})").status, 401);
    EXPECT_EQ(call("POST", "/reboot", {}, {"X-Token: "}).status, 401);
    // No power action reached the recording platform, so the refused /reboot did nothing.
    EXPECT_TRUE(platform.actions.empty());
}

TEST_F(LocalApiTest, PowerRoutesGoThroughTheDispatcher)
{
    // Scale 0.01 turns the nominal 5 s reboot delay into about 50 ms; the answer still reports
    // delaySec 5, so only the wait is scaled.
    AgentClock::instance().setDelayScale(0.01);
    startPaired();
    const Json answer = bodyOf(call("POST", "/reboot", {}, {QByteArray("X-Token: ") + kToken}));
    // Comparing the dumped text fixes both the values and the member order of the answer.
    EXPECT_EQ(answer.dump(), R"({"ok":true,"result":{"action":"reboot","delaySec":5}})");
    // The platform call arrives after the answer, once the scaled delay has elapsed, so the test
    // polls for it.
    ASSERT_TRUE(test::waitUntil([&] { return !platform.actions.empty(); }));
    EXPECT_EQ(platform.actions.front(), PowerAction::Reboot);
}

TEST_F(LocalApiTest, BrokenBodyIsAFailureOnlyForAnAuthorisedCaller)
{
    startPaired();
    // Without a token the malformed body is turned away with 401 before parsing, and no failure is
    // recorded.
    const RawAnswer anonymous = call("POST", "/command", "{not json");
    EXPECT_EQ(anonymous.status, 401);
    EXPECT_FALSE(agent->lastError().has_value());

    // With a valid token the same body reaches the parser: 500, ok false, and a FormatException
    // becomes the last error.
    const RawAnswer failed = call("POST", "/command", "{not json", {QByteArray("X-Token: ") + kToken});
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(bodyOf(failed)["ok"], false);
    ASSERT_TRUE(agent->lastError().has_value());
    EXPECT_TRUE(agent->lastError()->startsWith(u"FormatException: "));
    // The relay's own connection failures may land in the history meanwhile: look for the entry.
    const auto& history = agent->history();
    // The history line is the route prefix followed by the exact last error, at level error.
    const QString expected = QStringLiteral("HTTP /command 실패: ") + *agent->lastError();
    EXPECT_TRUE(std::any_of(history.begin(), history.end(), [&](const AgentHistoryEntry& e) {
        return e.message == expected && e.level == u"error";
    }));
    // Still serving.
    EXPECT_EQ(call("GET", "/ping").status, 200);
}

// Configured port taken: the agent must move to a later port in its ten-port range and log a
// warning naming both ports.
TEST_F(LocalApiTest, PortFallback)
{
    // Ten consecutive free ports, the first one then taken by someone else.
    QTcpServer probe;
    // Asking for port 0 lets the OS pick a free port; closing it and reopening it in blocker
    // leaves exactly that port occupied for the agent.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 base = probe.serverPort();
    probe.close();
    QTcpServer blocker;
    ASSERT_TRUE(blocker.listen(QHostAddress::LocalHost, base));

    // Example: with base 40000 blocked the agent normally binds 40001, and never anything past
    // 40009.
    startAgent({{"CMS_AGENT_PORT", std::to_string(base)}});
    // Normally base + 1; a test running in parallel may hold that one for a moment too.
    const std::optional<quint16> port = agent->localApi().httpPort();
    ASSERT_TRUE(port.has_value());
    EXPECT_GT(*port, base);
    EXPECT_LE(*port, base + 9);
    bool warned = false;
    for (const AgentHistoryEntry& e : agent->history())
        warned |= e.message == QStringLiteral("포트 %1 사용 중 — %2 포트로 시작했습니다.").arg(base).arg(*port) && e.level == u"warn";
    EXPECT_TRUE(warned);
}

TEST_F(LocalApiTest, AllTenPortsBusyLeavesNoApi)
{
    std::vector<std::unique_ptr<QTcpServer>> blockers;
    quint16 base = 0;
    // Find a run of ten ports we can hold; bounded tries.
    for (int attempt = 0; attempt < 20 && blockers.size() < 10; ++attempt) {
        blockers.clear();
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        base = probe.serverPort();
        probe.close();
        for (int i = 0; i < 10; ++i) {
            auto server = std::make_unique<QTcpServer>();
            if (!server->listen(QHostAddress::LocalHost, static_cast<quint16>(base + i)))
                break;
            blockers.push_back(std::move(server));
        }
    }
    // Without a full run of ten held ports the test cannot exercise the all-busy case, so it stops
    // here.
    ASSERT_EQ(blockers.size(), 10u);

    // Written directly without device id or token, so the agent starts unpaired and in pairing
    // state, with its configured port set to the blocked base.
    home.writeConfig(QByteArray::fromStdString(Json({{"CMS_AGENT_BIND", "127.0.0.1"},
                                                     {"CMS_AGENT_PORT", std::to_string(base)},
                                                     {"CMS_AGENT_UPDATE_MANIFEST_URL", ""}})
                                                   .dump()));
    agent = std::make_unique<RemoteAgent>(channel);
    test::run(agent->start());
    EXPECT_FALSE(agent->localApi().httpPort().has_value());
    // Failing to bind every port leaves no LAN API but does not fail start-up.
    EXPECT_EQ(agent->status(), AgentStatus::Pairing); // not a start-up failure
    bool logged = false;
    for (const AgentHistoryEntry& e : agent->history()) {
        // Only the text up to the opening parenthesis is compared; what follows it is not checked.
        logged |= e.level == u"error" &&
                  e.message.startsWith(QStringLiteral("LAN 포트 %1~%2 바인딩 실패 — 릴레이(인터넷)로만 동작합니다. (").arg(base).arg(base + 9));
    }
    EXPECT_TRUE(logged);
}

TEST_F(LocalApiTest, LocalPairing)
{
    startAgent();
    struct Refusal {
        QByteArray body;
        int status;
        const char* error;
    };
    // A whitespace-only deviceId counts as missing, and a missing install code has its own error.
    const Refusal refusals[] = {
        {R"({"deviceId":"D","installCode":"X"})", 400, "deviceId/token required"},
        {R"({"deviceId":"  ","token":"T","installCode":"X"})", 400, "deviceId/token required"},
        {R"({"deviceId":"D","token":"T"})", 400, "installCode required"},
    };
    for (const Refusal& r : refusals) {
        const RawAnswer answer = call("POST", "/pair", r.body);
        EXPECT_EQ(answer.status, r.status) << r.body.constData();
        EXPECT_EQ(bodyOf(answer)["error"], r.error);
    }

    // Uses snake_case aliases, padded values and an uppercase mode. The answer trims " DEV-7 " to
    // DEV-7 and " ab12 " to AB12; the file stores the mode as "internal" and the poll interval as
    // the string "10".
    const RawAnswer paired = call("POST", "/pair",
                                  R"({"deviceId":" DEV-7 ","token":"T-7","install_code":" ab12 ","venue_name":"Hall",
                                      "remoteMode":"INTERNAL","internalApiUrl":"http://127.0.0.1:9","pollInterval":10,
                                      "apiUrl":"http://127.0.0.1:9"})");
    ASSERT_EQ(paired.status, 200) << paired.body.constData();
    const Json answer = bodyOf(paired);
    EXPECT_EQ(answer["message"], "페어링 완료");
    EXPECT_EQ(answer["deviceId"], "DEV-7");
    EXPECT_EQ(answer["installCode"], "AB12");
    // restart true: the agent restarts with the new file, so the test waits for a paired
    // configuration and Online status.
    EXPECT_EQ(answer["restart"], true);

    ASSERT_TRUE(test::waitUntil([&] { return agent->config() && agent->config()->paired(); }));
    ASSERT_TRUE(test::waitUntil([&] { return agent->status() == AgentStatus::Online; }));
    // The base keys keep their original order and the pairing keys follow. The relay WebSocket URL
    // and consent keys are written even though the request did not send them, and relay and
    // command switch from "0" to "1".
    const Json file = Json::parse(home.readConfig().toStdString());
    std::vector<std::string> written;
    for (const auto& [key, value] : file.items())
        written.push_back(key);
    EXPECT_EQ(written, (std::vector<std::string>{
                           "CMS_AGENT_BIND", "CMS_AGENT_PORT", "CMS_AGENT_UPDATE_MANIFEST_URL", "CMS_AGENT_RELAY_ENABLED",
                           "CMS_AGENT_COMMAND_ENABLED", "CMS_AGENT_API_URL", "CMS_AGENT_RELAY_WS_URL",
                           "CMS_AGENT_DEVICE_ID", "CMS_AGENT_TOKEN", "CMS_AGENT_INSTALL_CODE", "CMS_AGENT_VENUE_NAME",
                           "CMS_AGENT_REMOTE_MODE", "CMS_AGENT_INTERNAL_API_URL", "CMS_AGENT_POLL_INTERVAL",
                           "CMS_AGENT_CONSENT_REQUIRED"}));
    EXPECT_EQ(file["CMS_AGENT_REMOTE_MODE"], "internal");
    EXPECT_EQ(file["CMS_AGENT_POLL_INTERVAL"], "10");
    EXPECT_EQ(file["CMS_AGENT_COMMAND_ENABLED"], "1");
    EXPECT_EQ(file["CMS_AGENT_RELAY_ENABLED"], "1");

    // The built-in internal address is not a configured server: it is written only when given.
    EXPECT_EQ(file["CMS_AGENT_INTERNAL_API_URL"], "http://127.0.0.1:9");

    // Paired now: a second push without the existing token changes nothing.
    ASSERT_TRUE(agent->localApi().httpPort().has_value());
    // The restart bound port "0" anew, so the fixture's port is refreshed before the next call.
    port = *agent->localApi().httpPort();
    const QByteArray before = home.readConfig();
    // A second pairing without the current token is refused with 409, and the file stays byte for
    // byte as it was.
    const RawAnswer refused = call("POST", "/pair", R"({"deviceId":"OTHER","token":"X","installCode":"C"})");
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(bodyOf(refused)["error"], "already paired");
    EXPECT_EQ(home.readConfig(), before);
}

// Pairing from the LAN is for tools and controllers: an unpaired agent takes no pairing a web page
// could send (an Origin header, a body that is not declared JSON), and no record holding a value
// that would break it. Each refusal leaves the file as it was.
TEST_F(LocalApiTest, UnpairedAgentRefusesWebPagesAndUnusableValues)
{
    // The one origin a browser page may pair from.
    startAgent({{"CMS_AGENT_PAIR_ORIGINS", "http://controller.example:8080"}});
    // Deliberately left without its closing brace; each case appends either "}" or one extra
    // member and the brace.
    const QByteArray good = R"({"deviceId":"D","token":"T","installCode":"X")";
    const QByteArray json = "Content-Type: application/json";
    const QByteArray text = "Content-Type: text/plain;charset=UTF-8";
    // Content types a page can send without a preflight are refused with 415, and any Origin not
    // listed, including "null", is refused with 403. A bad origin with a non-JSON body still gets
    // 403, so the origin is judged before the body is parsed. Values are then checked: bind must
    // be a full IPv4 address ("127.1" is refused), port must fall within 1 to 65535, URLs need a
    // string with an allowed scheme, and pollInterval must be numeric.
    struct Refusal {
        QByteArray body;
        QList<QByteArray> headers; // the first replaces the JSON content type
        int status;
        const char* error;
    } refusals[] = {
        {good + "}", {text}, 415, "content type must be application/json"},
        {good + "}", {"Content-Type: application/x-www-form-urlencoded"}, 415, "content type must be application/json"},
        {good + "}", {json, "Origin: http://evil.example"}, 403, "origin not allowed"},
        {good + "}", {text, "Origin: null"}, 403, "origin not allowed"},
        {"not json at all", {text, "Origin: http://evil.example"}, 403, "origin not allowed"},
        {good + R"(,"bind":"garbage"})", {json}, 400, "invalid bind"},
        {good + R"(,"bind":"127.1"})", {json}, 400, "invalid bind"},
        {good + R"(,"port":0})", {json}, 400, "invalid port"},
        {good + R"(,"port":"65536"})", {json}, 400, "invalid port"},
        {good + R"(,"port":"http"})", {json}, 400, "invalid port"},
        {good + R"(,"apiUrl":"file:///etc/passwd"})", {json}, 400, "invalid apiUrl"},
        {good + R"(,"apiUrl":"cms.example.org"})", {json}, 400, "invalid apiUrl"},
        {good + R"(,"apiUrl":42})", {json}, 400, "invalid apiUrl"},
        {good + R"(,"wsUrl":"http://cms.example.org/ws"})", {json}, 400, "invalid wsUrl"},
        {good + R"(,"internalServerUrl":"ftp://10.0.0.5"})", {json}, 400, "invalid internalServerUrl"},
        {good + R"js(,"update_manifest_url":"javascript:alert(1)"})js", {json}, 400, "invalid update_manifest_url"},
        {good + R"(,"pollInterval":"soon"})", {json}, 400, "invalid pollInterval"},
    };
    const QByteArray before = home.readConfig();
    for (const Refusal& r : refusals) {
        QList<QByteArray> headers = r.headers;
        // The rest of the headers go in as given; the replace then swaps the JSON content-type
        // line in the generated request for the case's first header, which for JSON cases is the
        // same line.
        QByteArray request = httpRequest("POST", "/pair", r.body, headers.mid(1));
        request.replace("Content-Type: application/json", headers.first());
        const RawAnswer answer = rawHttp(port, request);
        EXPECT_EQ(answer.status, r.status) << r.body.constData() << " " << headers.first().constData();
        EXPECT_EQ(bodyOf(answer)["error"], r.error) << r.body.constData();
    }
    // After every refusal the file is unchanged, the agent is still unpaired and no error is
    // recorded.
    EXPECT_EQ(home.readConfig(), before);
    EXPECT_FALSE(agent->config()->paired());
    EXPECT_FALSE(agent->lastError()) << "a refused page leaves no failure behind";

    // A preflight, also one asking for the private network, grants a page nothing more than CORS.
    const RawAnswer preflight = call("OPTIONS", "/pair", {},
                                     {"Origin: http://evil.example", "Access-Control-Request-Method: POST",
                                      "Access-Control-Request-Private-Network: true"});
    // The preflight still gets 204, but no allow-private-network header is added for it.
    EXPECT_EQ(preflight.status, 204);
    EXPECT_FALSE(preflight.headers.contains("access-control-allow-private-network"));

    // The listed origin and blank URLs (defaults kept) pair; the built-in internal address is
    // not written as if it had been configured.
    const RawAnswer paired =
        call("POST", "/pair", good + R"(,"apiUrl":"https://127.0.0.1:9","wsUrl":"","bind":"127.0.0.1","pollInterval":"7"})",
             {"Origin: http://controller.example:8080"});
    // Pairs from the listed origin with an empty wsUrl, an https API URL on loopback and
    // pollInterval as the string "7".
    ASSERT_EQ(paired.status, 200) << paired.body.constData();
    ASSERT_TRUE(test::waitUntil([&] { return agent->config() && agent->config()->paired(); }));
    const Json file = Json::parse(home.readConfig().toStdString());
    EXPECT_EQ(file["CMS_AGENT_API_URL"], "https://127.0.0.1:9");
    EXPECT_EQ(file["CMS_AGENT_POLL_INTERVAL"], "7");
    // The internal address was never sent, so neither the file nor the loaded configuration marks
    // it as set.
    EXPECT_FALSE(file.contains("CMS_AGENT_INTERNAL_API_URL"));
    EXPECT_FALSE(agent->config()->internalApiUrlSet);
}

TEST_F(LocalApiTest, BadInputIsRefusedAndTheApiKeepsServing)
{
    // At scale 0.01 a 30 s idle limit becomes the 0.3 s noted here.
    AgentClock::instance().setDelayScale(0.01); // idle connections close after 0.3 s
    startPaired();

    // A first line that is not an HTTP request line is answered 400.
    EXPECT_EQ(rawHttp(port, "\x16\x03\x01 garbage that is not HTTP\r\n\r\n").status, 400);
    // A single 40 KiB header line pushes the header block past the limit, giving 431.
    const QByteArray hugeHeader = "GET /ping HTTP/1.1\r\nX-Filler: " + QByteArray(40 * 1024, 'a') + "\r\n\r\n";
    EXPECT_EQ(rawHttp(port, hugeHeader).status, 431);
    // A declared body of 104857600 bytes, 100 MiB, is refused with 413 from the header alone; only
    // one body byte is ever sent.
    EXPECT_EQ(rawHttp(port, "POST /command HTTP/1.1\r\nContent-Length: 104857600\r\n\r\n{").status, 413);

    // A half request that stalls is closed, without an answer, once it has been idle too long.
    QTcpSocket stalled;
    stalled.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(test::waitUntil([&] { return stalled.state() == QAbstractSocket::ConnectedState; }));
    // Declares 50 body bytes but sends fewer, then stalls; the server must close without
    // answering, within the 5 s wait.
    stalled.write("POST /command HTTP/1.1\r\nContent-Length: 50\r\n\r\n{\"type\":");
    stalled.flush();
    EXPECT_TRUE(test::waitUntil([&] { return stalled.state() == QAbstractSocket::UnconnectedState; }, std::chrono::seconds(5)));

    // A thousand connections opened and dropped leave nothing behind.
    for (int i = 0; i < 1000; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        test::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, std::chrono::seconds(1));
        // Every other connection leaves a partial request line behind, so both empty and
        // half-parsed connections are dropped.
        if (i % 2 == 0) {
            socket.write("GET /pi");
            socket.flush();
        }
        socket.abort();
        // Lets the server handle the abort before the next connection opens.
        QCoreApplication::processEvents();
    }
    // All thousand connections must be released, after which the API still answers and no error is
    // recorded.
    EXPECT_TRUE(test::waitUntil([&] { return agent->localApi().openConnections() == 0; }));
    EXPECT_EQ(call("GET", "/ping").status, 200);
    EXPECT_FALSE(agent->lastError().has_value());
}

TEST_F(LocalApiTest, KeepAliveServesSeveralRequestsOnOneConnection)
{
    startPaired();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(test::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    // Two requests sent at once are answered in order.
    socket.write(httpRequest("GET", "/ping") + httpRequest("POST", "/command", R"({"type":"health"})",
                                                           {QByteArray("X-Token: ") + kToken}));
    // Each readAnswer reads one response; two requests pipelined in a single write come back in
    // the order sent on one socket.
    const RawAnswer first = test::readAnswer(socket);
    const RawAnswer second = test::readAnswer(socket);
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(bodyOf(first)["deviceId"], "DEV-1");
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(bodyOf(second)["result"]["deviceId"], "DEV-1");
}

TEST_F(LocalApiTest, OneRequestAtATimeAcrossConnections)
{
    startPaired();
    // Clearing the caches makes the health report query the platform, where the link delay
    // applies; they are cleared again afterwards so later reads are not stuck with slow values.
    NetworkIdentity::instance().resetCaches();
    // Health takes at least 400 ms, which gives the quick command a chance to overtake it if the
    // server ran both at once.
    platform.linkDelay = std::chrono::milliseconds(400); // makes the health report slow

    QTcpSocket slow;
    QTcpSocket quick;
    for (QTcpSocket* s : {&slow, &quick}) {
        s->connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(test::waitUntil([&] { return s->state() == QAbstractSocket::ConnectedState; }));
    }
    const QByteArray token = QByteArray("X-Token: ") + kToken;
    slow.write(httpRequest("POST", "/command", R"({"type":"health"})", {token}));
    slow.flush();
    // A 50 ms pause makes sure the slow request reaches the server first.
    test::spin(std::chrono::milliseconds(50));
    quick.write(httpRequest("POST", "/command", R"({"type":"files.list"})", {token}));
    quick.flush();

    QElapsedTimer clock;
    clock.start();
    qint64 slowDone = -1;
    qint64 quickDone = -1;
    // Records the elapsed milliseconds at which each socket first has bytes; both must be set
    // before the wait ends.
    test::waitUntil([&] {
        if (slowDone < 0 && slow.bytesAvailable() > 0)
            slowDone = clock.elapsed();
        if (quickDone < 0 && quick.bytesAvailable() > 0)
            quickDone = clock.elapsed();
        return slowDone >= 0 && quickDone >= 0;
    });
    platform.linkDelay = std::chrono::milliseconds(0);
    NetworkIdentity::instance().resetCaches();
    ASSERT_GE(slowDone, 0);
    ASSERT_GE(quickDone, 0);
    // files.list on the other connection, though quicker, is answered no earlier than health, so
    // commands run one at a time.
    EXPECT_LE(slowDone, quickDone); // the second command waited for the first
}

// The token-free probes are answered while a command waits for the person at the site; the
// commands behind it still keep their order.
TEST_F(LocalApiTest, PingAndHealthAreAnsweredWhileAConsentPromptWaits)
{
    startPaired({{"CMS_AGENT_CONSENT_REQUIRED", "1"}});
    QTcpSocket waiting;
    QTcpSocket queued;
    for (QTcpSocket* s : {&waiting, &queued}) {
        s->connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(test::waitUntil([&] { return s->state() == QAbstractSocket::ConnectedState; }));
    }
    // The token is valid but consent is required, so this screenshot opens the prompt and its
    // answer is held.
    waiting.write(httpRequest("GET", QByteArray("/screenshot?token=") + kToken));
    waiting.flush();
    ASSERT_TRUE(test::waitUntil([&] { return agent->gate().consentPromptOpen(); }));
    // Sent only once the prompt is open, so this command queues behind the held screenshot.
    queued.write(httpRequest("POST", "/command", R"({"type":"files.list"})", {QByteArray("X-Token: ") + kToken}));
    queued.flush();

    const RawAnswer ping = call("GET", "/ping");
    EXPECT_EQ(ping.status, 200);
    EXPECT_EQ(bodyOf(ping)["deviceId"], "DEV-1");
    EXPECT_EQ(call("GET", "/health").status, 200);
    EXPECT_TRUE(agent->gate().consentPromptOpen());
    // Neither held request has been answered while ping and health went through.
    EXPECT_EQ(waiting.bytesAvailable(), 0);
    EXPECT_EQ(queued.bytesAvailable(), 0); // still behind the prompt

    // Granting consent releases both in order: the screenshot fails for lack of a screen and the
    // queued command succeeds.
    agent->gate().respondConsent(true);
    EXPECT_EQ(test::readAnswer(waiting).status, 500); // allowed; this agent has no screen to capture
    EXPECT_EQ(test::readAnswer(queued).status, 200);
}

namespace {

// Answers a download with its head and the first ten bytes, then stays silent.
class StallingPeer : public QTcpServer {
public:
    // Listens on a free loopback port. On each read, a chunk holding the end of the request head
    // gets a 200 head promising 1,000,000 bytes followed by only ten bytes, then nothing more.
    StallingPeer()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                if (socket->readAll().contains("\r\n\r\n"))
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n0123456789");
            });
        });
    }
    // Points at the peer's bound port; the file name in the path is not checked by the peer.
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/agent-1.2.6.zip").arg(serverPort()); }
};

} // namespace

// An update download that stalls runs beside the API and is given up after the silence limit:
// "updating" is false again and the history says why.
TEST_F(LocalApiTest, AStalledUpdateDownloadNeitherBlocksTheApiNorStaysUpdating)
{
    // The 30 s silence limit becomes 3 s at this scale; the 2500 ms check below stays under it.
    AgentClock::instance().setDelayScale(0.1); // 30 s without a byte: 3 s here
    startPaired();
    // The updater is given the test release key before any update request.
    agent->updater().setTrustedKey(test::testPublicKey(QStringLiteral("release_test")));
    StallingPeer peer;
    QTcpSocket updating;
    updating.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(test::waitUntil([&] { return updating.state() == QAbstractSocket::ConnectedState; }));
    const Json payload = {{"url", peer.url().toStdString()}, {"version", "1.2.6"}};
    updating.write(httpRequest("POST", "/update", QByteArray::fromStdString(payload.dump()),
                               {QByteArray("X-Token: ") + kToken}));
    updating.flush();
    // Waits until the updater shows its first progress status, so the download is under way when
    // the other calls go out.
    ASSERT_TRUE(test::waitUntil([&] { return agent->updater().state().updateStatus == u"다운로드 중… 0%"; }));

    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(call("GET", "/ping").status, 200);
    const RawAnswer command = call("POST", "/command", R"({"type":"files.list"})", {QByteArray("X-Token: ") + kToken});
    EXPECT_EQ(command.status, 200);
    // Both answered well before the scaled 3 s limit, so neither waited behind the download.
    EXPECT_LT(clock.elapsed(), 2500); // neither waited for the download
    EXPECT_TRUE(agent->updater().state().updating);
    const RawAnswer second = call("POST", "/update", QByteArray::fromStdString(payload.dump()),
                                  {QByteArray("X-Token: ") + kToken});
    // A second update while one runs answers at once with updating true instead of starting
    // another download.
    EXPECT_EQ(bodyOf(second)["result"], Json::parse(R"({"ok":true,"updating":true})"));

    // Up to 15 s for the stalled download's own answer; the error text names the unscaled 30 s
    // limit.
    const RawAnswer given = test::readAnswer(updating, 15000);
    EXPECT_EQ(given.status, 500);
    const std::string error = bodyOf(given).value("error", std::string());
    EXPECT_EQ(error, "Bad state: Operation timed out: no data for 30 s");
    EXPECT_FALSE(agent->updater().state().updating);
    // The first history entry is the newest one: the HTTP route failure for /update.
    EXPECT_EQ(agent->history().first().message.toStdString(), "HTTP /update 실패: " + error);
    bool told = false;
    // A separate entry from the updater carries the same error after its own prefix.
    for (const AgentHistoryEntry& entry : agent->history())
        told |= entry.message == QString::fromStdString("업데이트 실패: " + error);
    EXPECT_TRUE(told);
}

TEST_F(LocalApiTest, RestartDropsOpenConnections)
{
    startPaired();
    QTcpSocket open;
    open.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(test::waitUntil([&] { return open.state() == QAbstractSocket::ConnectedState; }));
    open.write(httpRequest("GET", "/ping"));
    EXPECT_EQ(test::readAnswer(open).status, 200);
    // After answering, the server keeps the connection open for further requests.
    ASSERT_EQ(open.state(), QAbstractSocket::ConnectedState); // kept alive

    // A restart closes connections that were open before it, and the API answers again on the port
    // it binds afterwards.
    test::run(agent->restart());
    EXPECT_TRUE(test::waitUntil([&] { return open.state() == QAbstractSocket::UnconnectedState; }));
    ASSERT_TRUE(agent->localApi().httpPort().has_value());
    EXPECT_EQ(rawHttp(*agent->localApi().httpPort(), httpRequest("GET", "/ping")).status, 200);
}

TEST_F(LocalApiTest, ControlRoutesWaitForTheSiteAndAnswer403WhenRefused)
{
    startPaired({{"CMS_AGENT_CONSENT_REQUIRED", "1"}});
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(test::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    socket.write(httpRequest("GET", QByteArray("/screenshot?token=") + kToken));
    socket.flush();
    // The request waits on the prompt; the person at the site says no.
    ASSERT_TRUE(test::waitUntil([&] { return agent->gate().consentPromptOpen(); }));
    // A request over the LAN names this requester in the prompt.
    EXPECT_EQ(agent->gate().consentRequester(), u"원격 사용자");
    // Refusing answers the held request with 403 and consent_denied.
    agent->gate().respondConsent(false);
    const RawAnswer refused = test::readAnswer(socket);
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(bodyOf(refused)["error"], "consent_denied");

    // Refusing ends control for a while: the next control call is turned away at once.
    const RawAnswer ended = call("POST", "/input/click", R"({"x":1})", {QByteArray("X-Token: ") + kToken});
    // After a refusal, later control calls are turned away at once with control_ended and open no
    // new prompt.
    EXPECT_EQ(ended.status, 403);
    EXPECT_EQ(bodyOf(ended)["error"], "control_ended");
    EXPECT_FALSE(agent->gate().consentPromptOpen());
}
