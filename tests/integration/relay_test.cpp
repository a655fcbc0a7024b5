// The relay against the real reference server: hello, answers, failures, reconnection and the
// configuration it follows. Product waits run scaled down; each test checks that the agent,
// whose destructor waits for the relay loop, still winds down at once.
#include "canned_http_server.h"
#include "base/clock.h"
#include "base/delays.h"
#include "base/input_limits.h"
#include "managed_agent.h"
#include "network/network_identity.h"
#include "recording_platform.h"
#include "server/api_client.h"
#include "server/polling.h"
#include "server/relay.h"
#include "server/relay_failures.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace lumivo;
using namespace std::chrono_literals;
using lumivo::test::ManagedAgent;

namespace {

const QString kNoWebSocketNote = QStringLiteral(
    "Relay 미사용 — 폴링 모드로 동작 중. 60초마다 relay 재접속을 시도합니다. (서버 ws 응답: Connection to '%1' was "
    "not upgraded to websocket (HTTP 404))");

Json deviceOn(mgmt_test::HttpClient& admin, const QString& deviceId)
{
    const Json device = admin.get(QStringLiteral("/admin/devices/") + deviceId).json;
    return device.is_object() ? device : Json::object();
}

// Whether the device's relay is open and has said hello `count` times in all.
bool waitForHellos(mgmt_test::HttpClient& admin, const QString& deviceId, int count,
                   std::chrono::milliseconds limit = 5s)
{
    return test::waitUntil(
        [&] {
            const Json device = deviceOn(admin, deviceId);
            return device.value("relayConnected", false) && device.value("helloCount", 0) == count;
        },
        limit);
}

// Makes the device known to a server that has never seen it, with the same id and token.
void registerDevice(mgmt_test::HttpClient& admin, const ManagedAgent& m)
{
    admin.post(QStringLiteral("/admin/install-codes"),
               {{"code", "AGAIN-1"},
                {"answerOverride", {{"deviceId", m.deviceId.toStdString()}, {"token", m.token.toStdString()}}}});
    admin.post(QStringLiteral("/agent/pair-by-install-code"), {{"installCode", "AGAIN-1"}});
}

class RelayTest : public ::testing::Test {
protected:
    void SetUp() override { AgentClock::instance().setDelayScale(0.02); }

    void TearDown() override
    {
        QElapsedTimer timer;
        timer.start();
        m.agent.reset();
        EXPECT_LT(timer.elapsed(), 2000) << "the relay loop held up the agent's destruction";
        AgentClock::instance().reset();
    }

    // A paired agent with the relay on and its loop started.
    void startRelayAgent(const Json& extra = Json::object())
    {
        Json config = {{"CMS_AGENT_RELAY_ENABLED", "1"}};
        config.update(extra);
        ASSERT_NO_FATAL_FAILURE(m.createPairedAgent(config));
        m.agent->relay().ensureRunning();
    }

    bool waitForHellos(int count, std::chrono::milliseconds limit = 5s)
    {
        return ::waitForHellos(*m.admin, m.deviceId, count, limit);
    }

    Json relayMessages()
    {
        const Json listing = m.admin->get(QStringLiteral("/admin/devices/") + m.deviceId + "/relay-messages").json;
        Json messages = Json::array();
        if (listing.is_object() && listing.contains("relayMessages"))
            for (const Json& entry : listing["relayMessages"])
                messages.push_back(entry["message"]);
        return messages;
    }

    void sendFrame(const std::string& text)
    {
        const Json sent =
            m.admin->post(QStringLiteral("/admin/relay/send"), {{"deviceId", m.deviceId.toStdString()}, {"text", text}})
                .json;
        ASSERT_EQ(sent.value("sent", false), true) << text;
    }

    // The next health report detects the link type again, as slowly as the platform's linkDelay.
    static void makeNextHealthReportSlow()
    {
        // The link is detected only for an addressed adapter: in a network namespace with nothing
        // but a loopback the health answer would not wait for the slow detection at all.
        setInterfaceListForTests(QList<NetInterface>{
            NetInterface{QStringLiteral("lo"), {QHostAddress::LocalHost}, true},
            NetInterface{QStringLiteral("eth9"), {QHostAddress(QStringLiteral("192.168.0.40"))}, false}});
        NetworkIdentity::instance().resetCaches();
    }

    int historyStartingWith(const QString& prefix) const
    {
        int n = 0;
        for (const AgentHistoryEntry& e : m.agent->history())
            n += e.message.startsWith(prefix) ? 1 : 0;
        return n;
    }

    QString levelOf(const QString& message) const
    {
        for (const AgentHistoryEntry& e : m.agent->history())
            if (e.message == message)
                return e.level;
        return {};
    }

    ManagedAgent m;
};

TEST_F(RelayTest, HelloThenQueuedCommandsAreAnsweredOnTheRelay)
{
    ASSERT_NO_FATAL_FAILURE(m.startServer());
    ASSERT_NO_FATAL_FAILURE(m.createPairedAgent({{"CMS_AGENT_RELAY_ENABLED", "1"}}));
    // Queued before the agent connects: the server pushes them right after the hello.
    for (const auto& [id, type] : {std::pair{21, "health"}, std::pair{22, "nope"}})
        m.admin->post(QStringLiteral("/admin/commands"),
                      {{"deviceId", m.deviceId.toStdString()}, {"type", type}, {"road", "relay"}, {"id", id}});
    m.agent->relay().ensureRunning();
    m.agent->relay().ensureRunning(); // still one loop

    ASSERT_TRUE(test::waitUntil([&] { return m.admin->get("/admin/commands/22").json.value("state", "") == "done"; }));
    const Json health = m.admin->get("/admin/commands/21").json;
    EXPECT_EQ(health["via"], "relay");
    EXPECT_EQ(health["ok"], true);
    EXPECT_EQ(health["result"]["system"], "linux");
    const Json failed = m.admin->get("/admin/commands/22").json;
    EXPECT_EQ(failed["via"], "relay");
    EXPECT_EQ(failed["ok"], false);
    EXPECT_EQ(failed["result"], Json({{"error", "Unsupported operation: unsupported command: nope"}}));

    // The server accepted the hello (it checks device id and token) and kept its capabilities.
    const Json device = m.device();
    EXPECT_EQ(device["relayConnected"], true);
    EXPECT_EQ(device["helloCount"], 1);
    EXPECT_EQ(device["lastHelloCapabilities"]["agentVersion"], "1.2.5");
    EXPECT_EQ(device["lastHelloCapabilities"]["system"], "linux");

    const QString connected = QStringLiteral("Relay 연결됨: ") + m.server.relayUrl(m.deviceId);
    EXPECT_EQ(m.historyCount(connected), 1);
    EXPECT_EQ(levelOf(connected), u"ok");
    // Commands over the relay leave no history of their own.
    EXPECT_EQ(historyStartingWith(QStringLiteral("API 명령")), 0);
    EXPECT_TRUE(m.agent->relay().running());
}

TEST_F(RelayTest, EachFrameIsAnsweredInTurn)
{
    ASSERT_NO_FATAL_FAILURE(m.startServer());
    ASSERT_NO_FATAL_FAILURE(startRelayAgent());
    ASSERT_TRUE(waitForHellos(1));

    struct Case {
        std::string frame;
        std::string answer; // empty: checked below
    };
    const std::vector<Case> cases = {
        {R"({"id":7,"type":"ping"})", R"({"id":7,"type":"result","ok":true,"result":{"pong":true}})"},
        {R"({"type":"ping","payload":{"x":1}})", R"({"id":null,"type":"result","ok":true,"result":{"pong":true}})"},
        // A command that takes a while, then quick ones: they wait for its answer.
        {R"({"id":"slow","type":"health","payload":"not an object"})", ""},
        {R"({"id":9,"type":"nope","payload":[1]})",
         R"({"id":9,"type":"result","ok":false,"result":{"error":"Unsupported operation: unsupported command: nope"}})"},
        {R"({"id":{"k":[1]},"type":5})",
         R"({"id":{"k":[1]},"type":"result","ok":false,"result":{"error":"Unsupported operation: unsupported command: 5"}})"},
        {R"({"id":10})",
         R"({"id":10,"type":"result","ok":false,"result":{"error":"Unsupported operation: unsupported command: "}})"},
    };
    for (const Case& c : cases)
        ASSERT_NO_FATAL_FAILURE(sendFrame(c.frame));

    ASSERT_TRUE(test::waitUntil([&] { return relayMessages().size() >= cases.size(); }));
    const Json answers = relayMessages();
    ASSERT_EQ(answers.size(), cases.size()) << answers.dump();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (!cases[i].answer.empty()) {
            EXPECT_EQ(answers[i].dump(), cases[i].answer) << cases[i].frame;
            continue;
        }
        EXPECT_EQ(answers[i]["id"], "slow");
        EXPECT_EQ(answers[i]["ok"], true);
        EXPECT_EQ(answers[i]["result"]["system"], "linux");
    }
    EXPECT_EQ(m.device()["helloCount"], 1); // none of this ended the connection
}

TEST_F(RelayTest, ALongCommandHoldsBackTheFramesBehindIt)
{
    test::RecordingPlatform platform;
    platform.linkDelay = 10s;
    ASSERT_NO_FATAL_FAILURE(m.startServer());
    ASSERT_NO_FATAL_FAILURE(startRelayAgent());
    ASSERT_TRUE(waitForHellos(1));

    // With no cached link type, the next health report detects it again, slowly; the ping
    // behind it must still be answered second.
    NetworkIdentity::instance().resetCaches();
    ASSERT_NO_FATAL_FAILURE(sendFrame(R"({"id":1,"type":"health"})"));
    ASSERT_NO_FATAL_FAILURE(sendFrame(R"({"id":2,"type":"ping"})"));
    ASSERT_TRUE(test::waitUntil([&] { return relayMessages().size() >= 2; }));
    std::vector<int> order;
    for (const Json& answer : relayMessages())
        order.push_back(answer.value("id", 0));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(RelayTest, AnswerIsDroppedWhenTheLineDiesDuringItsCommand)
{
    test::RecordingPlatform platform;
    platform.linkDelay = 10s;
    ASSERT_NO_FATAL_FAILURE(m.startServer());
    ASSERT_NO_FATAL_FAILURE(startRelayAgent());
    ASSERT_TRUE(waitForHellos(1));

    ASSERT_NO_FATAL_FAILURE(makeNextHealthReportSlow());
    const int detectionsBefore = platform.linkDetections;
    ASSERT_NO_FATAL_FAILURE(sendFrame(R"({"id":1,"type":"health"})"));
    m.admin->post(QStringLiteral("/admin/relay/drop"), {{"deviceId", m.deviceId.toStdString()}, {"abort", true}});
    ASSERT_TRUE(waitForHellos(2));
    // The health command ends after the line died; its answer goes nowhere.
    const bool detected =
        test::waitUntil([&] { return platform.linkDetections > detectionsBefore; }, std::chrono::seconds(20));
    setInterfaceListForTests(std::nullopt);
    ASSERT_TRUE(detected);
    test::spin(std::chrono::milliseconds(200)); // the answer's own way out, had it one
    EXPECT_TRUE(relayMessages().empty()) << relayMessages().dump();
    EXPECT_EQ(historyStartingWith(QStringLiteral("Relay 오류")), 0);
    EXPECT_FALSE(m.agent->api().serverOffline());
}

TEST_F(RelayTest, AFrameThatIsNotAnObjectFailsTheCycle)
{
    ASSERT_NO_FATAL_FAILURE(m.startServer());
    ASSERT_NO_FATAL_FAILURE(startRelayAgent());
    ASSERT_TRUE(waitForHellos(1));

    const std::pair<std::string, QString> cases[] = {
        {"[1,2]", QStringLiteral("Relay 오류: FormatException: relay message is not a JSON object: [1,2]")},
        {"\"text\"", QStringLiteral("Relay 오류: FormatException: relay message is not a JSON object: \"text\"")},
        {"{not json", QStringLiteral("Relay 오류: FormatException: ")},
    };
    int hellos = 1;
    for (const auto& [frame, entry] : cases) {
        ASSERT_NO_FATAL_FAILURE(sendFrame(frame));
        // The cycle ends, and after the pause the relay connects again.
        ASSERT_TRUE(waitForHellos(++hellos)) << frame;
        ASSERT_FALSE(m.agent->history().isEmpty());
        const AgentHistoryEntry failure = [&] {
            for (const AgentHistoryEntry& e : m.agent->history())
                if (e.message.startsWith(QStringLiteral("Relay 오류")))
                    return e;
            return AgentHistoryEntry{};
        }();
        EXPECT_TRUE(failure.message.startsWith(entry)) << failure.message.toStdString();
        EXPECT_EQ(failure.level, u"error");
        EXPECT_EQ(m.agent->lastError(),
                  std::optional<QString>(failure.message.mid(QStringLiteral("Relay 오류: ").size())));
    }
    EXPECT_EQ(historyStartingWith(QStringLiteral("Relay 오류")), 3);
    EXPECT_TRUE(relayMessages().empty()) << "a frame that is not an object gets no answer";
}

TEST_F(RelayTest, ServerWithoutWebSocketIsNotedOncePerOutage)
{
    AgentClock::instance().setDelayScale(0.01);
    const auto noWebSocketWait = AgentClock::instance().scaled(delays::relayNoWebSocketRetry);
    ASSERT_NO_FATAL_FAILURE(m.startServer({"--no-websocket"}));
    ASSERT_NO_FATAL_FAILURE(startRelayAgent());
    const QString note = kNoWebSocketNote.arg(m.server.relayUrl(m.deviceId));
    ASSERT_TRUE(test::waitUntil([&] { return m.historyCount(note) == 1; }));
    EXPECT_EQ(levelOf(note), u"info");

    // Two more plain answers, then the relay is there.
    QElapsedTimer sinceNote;
    sinceNote.start();
    const QString relayPath = QStringLiteral("/ws/agent/") + m.deviceId;
    m.admin->post(QStringLiteral("/admin/forced-responses"),
                  {{"path", relayPath.toStdString()}, {"status", 404}, {"rawBody", "no"}, {"times", 2}});
    m.admin->post(QStringLiteral("/admin/switches"), {{"noWebsocket", false}});
    ASSERT_TRUE(waitForHellos(1, 10s));
    // Each retry waits the minute spread by half either way: two of them, at least a minute.
    EXPECT_GE(sinceNote.elapsed(), noWebSocketWait.count()) << "the retries must wait the long pause";
    EXPECT_TRUE(m.admin->get(QStringLiteral("/admin/forced-responses")).json["forcedResponses"].empty());
    EXPECT_EQ(m.historyCount(note), 1);

    // After a successful connection the next outage is noted again.
    m.admin->post(QStringLiteral("/admin/forced-responses"),
                  {{"path", relayPath.toStdString()}, {"status", 404}, {"rawBody", "no"}, {"times", 1}});
    m.admin->post(QStringLiteral("/admin/relay/drop"), {{"deviceId", m.deviceId.toStdString()}});
    ASSERT_TRUE(waitForHellos(2, 10s));
    EXPECT_EQ(m.historyCount(note), 2);
    EXPECT_EQ(historyStartingWith(QStringLiteral("Relay 오류")), 0);
    EXPECT_FALSE(m.agent->api().serverOffline());
}

TEST_F(RelayTest, TheLongRetryWaitEndsEarlyOnCloseAndOnShutdown)
{
    AgentClock::instance().setDelayScale(1.0); // the real 60 s wait: neither step may sit it out
    ASSERT_NO_FATAL_FAILURE(m.startServer({"--no-websocket"}));
    ASSERT_NO_FATAL_FAILURE(startRelayAgent());
    const QString note = kNoWebSocketNote.arg(m.server.relayUrl(m.deviceId));
    ASSERT_TRUE(test::waitUntil([&] { return m.historyCount(note) == 1; }));

    // A settings change closes the relay: it tries again at once.
    m.admin->post(QStringLiteral("/admin/switches"), {{"noWebsocket", false}});
    test::run(m.agent->relay().closeSocket());
    ASSERT_TRUE(waitForHellos(1));

    m.admin->post(QStringLiteral("/admin/switches"), {{"noWebsocket", true}});
    m.admin->post(QStringLiteral("/admin/relay/drop"), {{"deviceId", m.deviceId.toStdString()}});
    ASSERT_TRUE(test::waitUntil([&] { return m.historyCount(note) == 2; }));
    // TearDown destroys the agent while it waits, and checks that this is prompt.
}

TEST_F(RelayTest, ServerOutageIsOneOfflineAndOneRecoveryNote)
{
    // While the server is up, the connect time-out runs at its real length: scaled down, a loaded
    // machine's slow connect is a real time-out, and so an outage of its own. Only the retries
    // during the outage run fast. The agent runs on this thread, so each switch of the scale takes
    // effect before the agent's next step.
    AgentClock::instance().setDelayScale(1.0);
    ASSERT_NO_FATAL_FAILURE(m.startServer());
    ASSERT_NO_FATAL_FAILURE(startRelayAgent());
    ASSERT_TRUE(waitForHellos(1));
    const quint16 port = m.server.port();
    const QString offline =
        QStringLiteral("서버에 연결할 수 없습니다 — 네트워크 확인 후 자동 재시도합니다. (") + m.server.baseUrl() + ")";
    ASSERT_EQ(m.historyCount(offline), 0);

    m.server.kill();
    AgentClock::instance().setDelayScale(0.02);
    ASSERT_TRUE(test::waitUntil([&] { return m.historyCount(offline) == 1; }));
    test::spin(AgentClock::instance().scaled(delays::relayRetry) * 5); // several failed retries

    AgentClock::instance().setDelayScale(1.0);
    mgmt_test::ServerProcess again;
    QString error;
    ASSERT_TRUE(again.start({"--port", QString::number(port)}, error)) << error.toStdString();
    mgmt_test::HttpClient admin(again.baseUrl());
    registerDevice(admin, m);
    // The failures have stretched the relay's wait towards a minute (at its real length now); a
    // heartbeat the server answers cuts it to a couple of seconds. Polled until the hello came,
    // in case a hello before the registration was turned away and the relay waits again.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            test::run(m.agent->poller().pollCommand());
            return deviceOn(admin, m.deviceId).value("helloCount", 0) >= 1;
        },
        delays::relayRetryAfterHeartbeat * 3 + 5s));

    EXPECT_EQ(m.historyCount(offline), 1);
    EXPECT_EQ(m.historyCount(QStringLiteral("서버 연결 복구됨")), 1);
    EXPECT_GE(m.historyCount(QStringLiteral("Relay 연결됨: ") + m.server.relayUrl(m.deviceId)), 1);
    EXPECT_EQ(historyStartingWith(QStringLiteral("Relay 오류")), 0);
    EXPECT_FALSE(m.agent->lastError().has_value());
}

TEST_F(RelayTest, RemoteModeChangeMovesTheRelayToTheOtherServer)
{
    ASSERT_NO_FATAL_FAILURE(m.startServer());
    mgmt_test::ServerProcess internal;
    QString error;
    ASSERT_TRUE(internal.start({}, error)) << error.toStdString();
    mgmt_test::HttpClient internalAdmin(internal.baseUrl());

    ASSERT_NO_FATAL_FAILURE(startRelayAgent({{"CMS_AGENT_INTERNAL_API_URL", internal.baseUrl().toStdString()}}));
    registerDevice(internalAdmin, m);
    ASSERT_TRUE(waitForHellos(1));

    m.agent->setRemoteSettings(QString(), QStringLiteral("internal"));
    ASSERT_TRUE(::waitForHellos(internalAdmin, m.deviceId, 1));
    EXPECT_EQ(m.historyCount(QStringLiteral("Relay 연결됨: ") + internal.relayUrl(m.deviceId)), 1);
    const Json external = m.device();
    EXPECT_EQ(external["relayConnected"], false);
    EXPECT_EQ(external["helloCount"], 1);
}

TEST_F(RelayTest, RestartKeepsOneLoopAndDisablingEndsIt)
{
    ASSERT_NO_FATAL_FAILURE(m.startServer());
    ASSERT_NO_FATAL_FAILURE(m.createPairedAgent({{"CMS_AGENT_RELAY_ENABLED", "1"}}));
    test::run(m.agent->start());
    ASSERT_TRUE(waitForHellos(1));

    // A restart closes the relay, which reconnects; the start that follows adds no second loop
    // (two loops would keep replacing each other's connection on the server).
    test::run(m.agent->restart());
    ASSERT_TRUE(waitForHellos(2));
    test::spin(AgentClock::instance().scaled(delays::relayRetry) * 5);
    EXPECT_EQ(m.device()["helloCount"], 2);

    Json config = m.config();
    config["CMS_AGENT_RELAY_ENABLED"] = "0";
    m.home.writeConfig(QByteArray::fromStdString(config.dump()));
    test::run(m.agent->restart());
    ASSERT_TRUE(test::waitUntil([&] { return !m.agent->relay().running(); }));
    test::spin(AgentClock::instance().scaled(delays::relayRetry) * 5);
    const Json device = m.device();
    EXPECT_EQ(device["relayConnected"], false);
    EXPECT_EQ(device["helloCount"], 2);
}

TEST_F(RelayTest, SelfSignedServerNeedsTheInsecureFlag)
{
    QSslCertificate certificate;
    QSslKey key;
    ASSERT_TRUE(test::makeSelfSignedCertificate(certificate, key));
    QTemporaryDir dir;
    QFile certFile(dir.filePath("cert.pem"));
    QFile keyFile(dir.filePath("key.pem"));
    ASSERT_TRUE(certFile.open(QIODevice::WriteOnly) && certFile.write(certificate.toPem()) > 0);
    ASSERT_TRUE(keyFile.open(QIODevice::WriteOnly) && keyFile.write(key.toPem()) > 0);
    certFile.close();
    keyFile.close();
    ASSERT_NO_FATAL_FAILURE(m.startServer({"--tls-cert", certFile.fileName(), "--tls-key", keyFile.fileName()}));

    // Verification on: the handshake fails quietly, as the server being unreachable.
    ASSERT_NO_FATAL_FAILURE(startRelayAgent());
    ASSERT_TRUE(test::waitUntil([&] { return m.agent->api().serverOffline(); }));
    test::spin(AgentClock::instance().scaled(delays::relayRetry) * 3);
    EXPECT_EQ(m.device()["helloCount"], 0);
    EXPECT_EQ(historyStartingWith(QStringLiteral("Relay 오류")), 0);
    m.agent.reset();

    m.agent = std::make_unique<RemoteAgent>(m.channel);
    Json config = m.config();
    config["CMS_AGENT_INSECURE_TLS"] = "1";
    m.home.writeConfig(QByteArray::fromStdString(config.dump()));
    m.agent->reloadConfig();
    m.agent->relay().ensureRunning();
    ASSERT_TRUE(waitForHellos(1));
    m.admin->post(QStringLiteral("/admin/relay/drop"), {{"deviceId", m.deviceId.toStdString()}});
    ASSERT_TRUE(waitForHellos(2));
    EXPECT_EQ(m.historyCount(QStringLiteral("TLS 인증서를 검증 없이 신뢰함(사설 CA/프록시): 127.0.0.1")), 1);
    EXPECT_EQ(m.historyCount(QStringLiteral("Relay 연결됨: ") + m.server.relayUrl(m.deviceId)), 2);
}

TEST(RelayOpenFailures, PlainHttpAnswersConnectivityAndTheRest)
{
    const QUrl url(QStringLiteral("ws://10.0.0.5:8012/ws/agent/dev-1"));
    struct Case {
        QAbstractSocket::SocketError error;
        const char* socketText;
        const char* text; // what the relay reports
        bool connectivity;
    };
    const Case cases[] = {
        {QAbstractSocket::ConnectionRefusedError,
         "QWebSocketPrivate::processHandshake: Unhandled http status code: 404 (Not Found).",
         "Connection to 'ws://10.0.0.5:8012/ws/agent/dev-1' was not upgraded to websocket (HTTP 404)", false},
        {QAbstractSocket::ConnectionRefusedError,
         "QWebSocketPrivate::processHandshake: Unhandled http status code: 200 (OK).",
         "Connection to 'ws://10.0.0.5:8012/ws/agent/dev-1' was not upgraded to websocket (HTTP 200)", false},
        {QAbstractSocket::ConnectionRefusedError, "Connection refused", "Connection refused", true},
        // Qt reports a garbled handshake answer as "refused" too; it is not a network problem.
        {QAbstractSocket::ConnectionRefusedError, "Read handshake request status failed",
         "Read handshake request status failed", false},
        {QAbstractSocket::HostNotFoundError, "Host not found", "Host not found", true},
        {QAbstractSocket::RemoteHostClosedError, "The remote host closed the connection",
         "The remote host closed the connection", true},
        {QAbstractSocket::SslHandshakeFailedError, "The certificate is self-signed, and untrusted",
         "The certificate is self-signed, and untrusted", true},
        {QAbstractSocket::UnknownSocketError, "Unknown error", "Unknown error", false},
    };
    for (const Case& c : cases) {
        try {
            throwOpenFailure(url, c.error, QString::fromUtf8(c.socketText));
        } catch (const std::exception& error) {
            EXPECT_EQ(errorText(error), QString::fromUtf8(c.text)) << c.socketText;
            EXPECT_EQ(isConnectivityError(error), c.connectivity) << c.socketText;
        }
    }
    try {
        throwOpenTimeout();
    } catch (const std::exception& error) {
        EXPECT_EQ(errorText(error), u"Connection timed out");
        EXPECT_TRUE(isConnectivityError(error));
    }
}

// A server that takes connections and then says nothing, or completes the WebSocket upgrade and
// then ignores every frame (pings included).
class MuteRelayServer : public QTcpServer {
public:
    explicit MuteRelayServer(bool upgrade) : m_upgrade(upgrade)
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                ++accepted;
                // The server as context: its children, these sockets, disconnect as it is destroyed.
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
                connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    ++closedByAgent;
                    socket->deleteLater();
                });
            }
        });
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

    int accepted = 0;
    int closedByAgent = 0;

private:
    void onData(QTcpSocket* socket)
    {
        const QByteArray data = socket->readAll();
        if (!m_upgrade || !data.contains("Sec-WebSocket-Key:"))
            return;
        const int start = data.indexOf("Sec-WebSocket-Key:") + 18;
        const QByteArray key = data.mid(start, data.indexOf("\r\n", start) - start).trimmed();
        const QByteArray accept =
            QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
        const QByteArray answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                  "Sec-WebSocket-Accept: " +
                                  accept + "\r\n\r\n";
        QTimer::singleShot(upgradeDelay, socket, [socket, answer] { socket->write(answer); });
    }

    bool m_upgrade;

public:
    // How long the upgrade answer takes (a busy server).
    std::chrono::milliseconds upgradeDelay{0};
};

// A busy server may take longer than the connect limit to answer the upgrade: once the request
// is out, the relay waits for the answer up to the deadline of a server call.
TEST_F(RelayTest, ASlowUpgradeAnswerIsWaitedFor)
{
    MuteRelayServer slow(true);
    slow.upgradeDelay = AgentClock::instance().scaled(delays::httpConnectTimeout) * 3;
    m.createAgent({{"CMS_AGENT_DEVICE_ID", "dev-slow"},
                   {"CMS_AGENT_TOKEN", "t"},
                   {"CMS_AGENT_RELAY_ENABLED", "1"},
                   {"CMS_AGENT_API_URL", slow.baseUrl().toStdString()}});
    m.agent->relay().ensureRunning();
    ASSERT_TRUE(test::waitUntil([&] { return historyStartingWith(QStringLiteral("Relay 연결됨")) == 1; }));
    EXPECT_EQ(slow.accepted, 1);
    EXPECT_FALSE(m.agent->api().serverOffline());
}

TEST_F(RelayTest, SilentServersAreLeftBehind)
{
    const Json identity = {
        {"CMS_AGENT_DEVICE_ID", "dev-mute"}, {"CMS_AGENT_TOKEN", "t"}, {"CMS_AGENT_RELAY_ENABLED", "1"}};

    // No answer to the upgrade: the deadline of a server call ends each attempt as a connectivity
    // failure, and the relay keeps trying.
    MuteRelayServer silent(false);
    Json config = identity;
    config["CMS_AGENT_API_URL"] = silent.baseUrl().toStdString();
    m.createAgent(config);
    m.agent->relay().ensureRunning();
    ASSERT_TRUE(test::waitUntil([&] { return silent.accepted >= 3; }));
    EXPECT_TRUE(m.agent->api().serverOffline());
    EXPECT_EQ(historyStartingWith(QStringLiteral("Relay 오류")), 0);
    EXPECT_EQ(historyStartingWith(QStringLiteral("Relay 연결됨")), 0);
    m.agent.reset();

    // Upgraded, but pings go unanswered: the agent drops the line once the next ping is due and
    // connects again after a short wait (the line stayed open long enough to count as working).
    MuteRelayServer deaf(true);
    config["CMS_AGENT_API_URL"] = deaf.baseUrl().toStdString();
    m.createAgent(config);
    QElapsedTimer sinceStart;
    sinceStart.start();
    m.agent->relay().ensureRunning();
    ASSERT_TRUE(test::waitUntil([&] { return deaf.accepted >= 2; }));
    EXPECT_GE(deaf.closedByAgent, 1);
    // The first ping goes out one interval in; the line is dropped when the second is due.
    EXPECT_GE(sinceStart.elapsed(), 2 * AgentClock::instance().scaled(delays::relayPingInterval).count());
    EXPECT_TRUE(test::waitUntil([&] { return historyStartingWith(QStringLiteral("Relay 연결됨")) == 2; }));
    EXPECT_FALSE(m.agent->api().serverOffline()) << "a dead line is not an unreachable server";
}

} // namespace

// An upgrade answered with a redirect is not followed: the relay's line would carry the device's
// commands to wherever Location points. The agent retries its own server instead.
TEST_F(RelayTest, ARedirectedUpgradeIsNotFollowed)
{
    test::CannedHttpServer elsewhere;
    test::CannedHttpServer server;
    m.createAgent({{"CMS_AGENT_API_URL", server.baseUrl().toStdString()},
                   {"CMS_AGENT_RELAY_ENABLED", "1"},
                   {"CMS_AGENT_DEVICE_ID", "DEV-R"},
                   {"CMS_AGENT_TOKEN", "TOK-R"}});
    server.redirect("/ws/agent/DEV-R", 307,
                    "ws://127.0.0.1:" + QByteArray::number(elsewhere.serverPort()) + "/ws/agent/DEV-R");
    m.agent->relay().ensureRunning();
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() >= 2; }, 10s));
    EXPECT_TRUE(elsewhere.requests().isEmpty());
    EXPECT_EQ(server.requests().first().path, "/ws/agent/DEV-R");
}

TEST_F(RelayTest, AFrameTooDeepOrTooLargeEndsTheCycleAsAFailure)
{
    // Pings 5 s apart: the large frame must not be taken for a dead line while it arrives.
    AgentClock::instance().setDelayScale(0.25);
    ASSERT_NO_FATAL_FAILURE(m.startServer());
    ASSERT_NO_FATAL_FAILURE(startRelayAgent());
    ASSERT_TRUE(waitForHellos(1));

    // Nested far past the parser's limit: a malformed frame, refused while parsing.
    ASSERT_NO_FATAL_FAILURE(
        sendFrame(R"({"id":1,"type":"ping","x":)" + std::string(100000, '[') + std::string(100000, ']') + "}"));
    ASSERT_TRUE(waitForHellos(2));
    EXPECT_EQ(historyStartingWith(QStringLiteral(
                  "Relay 오류: FormatException: [json.exception.parse_error.101] parse error: nesting deeper than 128")),
              1);

    // Larger than one message may be: closed with 1009 while it arrives, before it is whole.
    const Json sent = m.admin
                          ->post(QStringLiteral("/admin/relay/send"), {{"deviceId", m.deviceId.toStdString()},
                                                                       {"text", R"({"id":2,"type":"ping"})"},
                                                                       {"padding", limits::maxRelayMessageBytes}})
                          .json;
    ASSERT_EQ(sent.value("sent", false), true);
    ASSERT_TRUE(waitForHellos(3, 30s));
    EXPECT_EQ(m.device()["lastRelayCloseCode"], 1009);
    EXPECT_EQ(historyStartingWith(QStringLiteral("Relay 오류: relay message larger than 67108864 bytes")), 1);

    // The next connection answers as before.
    ASSERT_NO_FATAL_FAILURE(sendFrame(R"({"id":3,"type":"ping"})"));
    EXPECT_TRUE(test::waitUntil([&] {
        const Json answers = relayMessages();
        return std::any_of(answers.begin(), answers.end(), [](const Json& a) { return a.value("id", 0) == 3; });
    }));
}

TEST_F(RelayTest, FramesPilingUpBehindALongCommandCloseWith1009)
{
    test::RecordingPlatform platform;
    platform.linkDelay = 1s;
    ASSERT_NO_FATAL_FAILURE(m.startServer());
    ASSERT_NO_FATAL_FAILURE(startRelayAgent());
    ASSERT_TRUE(waitForHellos(1));

    // A slow health report holds the loop while the frames pile up.
    ASSERT_NO_FATAL_FAILURE(makeNextHealthReportSlow());
    ASSERT_NO_FATAL_FAILURE(sendFrame(R"({"id":1,"type":"health"})"));
    const Json sent = m.admin
                          ->post(QStringLiteral("/admin/relay/send"), {{"deviceId", m.deviceId.toStdString()},
                                                                       {"text", R"({"type":"ping"})"},
                                                                       {"repeat", limits::maxRelayQueuedMessages + 10}})
                          .json;
    ASSERT_EQ(sent.value("sent", false), true);
    ASSERT_TRUE(test::waitUntil([&] { return m.device()["lastRelayCloseCode"] == 1009; }, 20s));
    ASSERT_TRUE(waitForHellos(2, 20s));
    EXPECT_EQ(historyStartingWith(QStringLiteral("Relay 오류: relay queue full")), 1);
}
