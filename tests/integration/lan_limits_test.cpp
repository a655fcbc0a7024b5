// The LAN API under hostile clients: deep bodies, bodies from strangers, slow heads, crowds of
// connections, and the exchanges curl and monitoring tools expect (100-continue, HEAD).
#include "app/remote_agent.h"
#include "base/clock.h"
#include "base/input_limits.h"
#include "channel/system_channel.h"
#include "lan/local_api.h"
#include "raw_http.h"
#include "test_support.h"

#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace lumivo;
using namespace std::chrono_literals;
using lumivo::test::bodyOf;
using lumivo::test::httpRequest;
using lumivo::test::rawHttp;
using lumivo::test::RawAnswer;

namespace {

constexpr char kToken[] = "TOK-LIMITS";
const QByteArray kTokenHeader = QByteArray("X-Token: ") + kToken;

QByteArray deepBody(const QByteArray& firstMembers = {})
{
    return "{" + firstMembers + R"("a":)" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
}

class LanLimitsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        home.writeLoopbackAgentConfig("DEV-L", kToken);
        agent = std::make_unique<RemoteAgent>(channel);
        test::run(agent->start());
        ASSERT_TRUE(agent->localApi().httpPort().has_value());
        port = *agent->localApi().httpPort();
    }
    void TearDown() override
    {
        agent.reset();
        AgentClock::instance().reset();
    }

    // A connected client socket; the agent serves on this thread, so waiting runs its loop.
    std::unique_ptr<QTcpSocket> connectClient()
    {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, port);
        EXPECT_TRUE(test::waitUntil([&] { return socket->state() == QAbstractSocket::ConnectedState; }));
        return socket;
    }
    static bool waitClosed(QTcpSocket& socket, std::chrono::milliseconds limit = 5s)
    {
        return test::waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, limit);
    }
    bool pingAnswers() { return rawHttp(port, httpRequest("GET", "/ping")).status == 200; }

    test::TempHome home;
    SystemChannel channel;
    std::unique_ptr<RemoteAgent> agent;
    quint16 port = 0;
};

} // namespace

TEST_F(LanLimitsTest, ADeepBodyIsRefusedWithoutHarm)
{
    struct Case {
        QByteArray target;
        QByteArray body;
        QList<QByteArray> headers;
        int status;
    };
    const Case cases[] = {
        {"/ping", deepBody(), {}, 401},
        {"/command", deepBody(), {}, 401},
        // A token inside a body too deep to read does not count.
        {"/command", deepBody(R"("token":"TOK-LIMITS",)"), {}, 401},
        {"/command", deepBody(), {kTokenHeader}, 500},
        {"/pair", deepBody(), {}, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString() + " " + std::to_string(c.status));
        const RawAnswer answer = rawHttp(port, httpRequest("POST", c.target, c.body, c.headers));
        EXPECT_EQ(answer.status, c.status);
        if (c.status == 500) {
            EXPECT_NE(bodyOf(answer).value("error", std::string()).find("nesting deeper than 128 levels"),
                      std::string::npos)
                << answer.body.toStdString();
        }
    }
    // A body token next to a harmless depth still works.
    const QByteArray nested = R"({"type":"health","token":"TOK-LIMITS","x":[[[[1]]]]})";
    EXPECT_EQ(rawHttp(port, httpRequest("POST", "/command", nested)).status, 200);
    EXPECT_TRUE(pingAnswers());
}

TEST_F(LanLimitsTest, AStrangersBodyIsSmallAndSharesOneBudget)
{
    const QByteArray strangerHead = "POST /command HTTP/1.1\r\nHost: a\r\nContent-Length: " +
                                    QByteArray::number(limits::maxUnverifiedBodyBytes + 1) + "\r\n\r\n";
    // Refused from its head: nothing of it is read.
    EXPECT_EQ(rawHttp(port, strangerHead).status, 413);

    // The same size with the token in the header is read and run.
    const QByteArray padded = R"({"type":"health","pad":")" + QByteArray(20 * 1024 * 1024, 'x') + R"("})";
    const RawAnswer large = rawHttp(port, httpRequest("POST", "/command", padded, {kTokenHeader}), 20000);
    EXPECT_EQ(large.status, 200);
    EXPECT_EQ(bodyOf(large)["result"]["deviceId"], "DEV-L");

    // Strangers' bodies held at once share a smaller sum, counted from their announced length:
    // the one that passes it gets 503.
    const qsizetype part = limits::maxUnverifiedBufferedBytes / 2 - 1024;
    const auto head = [](qsizetype length) {
        return "POST /command HTTP/1.1\r\nHost: a\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n";
    };
    std::vector<std::unique_ptr<QTcpSocket>> strangers;
    for (int i = 0; i < 2; ++i) {
        strangers.push_back(connectClient());
        strangers.back()->write(head(part) + QByteArray(part / 2, ' '));
    }
    ASSERT_TRUE(test::waitUntil([&] { return agent->localApi().bufferedBodyBytes() >= 2 * part; }, 20s));
    auto third = connectClient();
    third->write(head(4096));
    const RawAnswer busy = test::readAnswer(*third);
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(bodyOf(busy)["error"], "busy");
    // A caller with the token still has room, and the open routes answer.
    EXPECT_EQ(rawHttp(port, httpRequest("POST", "/command", R"({"type":"health"})", {kTokenHeader})).status, 200);
    EXPECT_TRUE(pingAnswers());
    strangers.clear();
    EXPECT_TRUE(test::waitUntil([&] { return agent->localApi().bufferedBodyBytes() == 0; }));
}

TEST_F(LanLimitsTest, SlowHeadsAndSilentConnectionsAreClosed)
{
    AgentClock::instance().setDelayScale(0.01); // head deadline 0.1 s, idle time-out 0.3 s
    auto silent = connectClient();
    auto dribbling = connectClient();
    dribbling->write("GET /ping HTTP/1.1\r\nX-Slow: ");
    // A byte every 20 ms keeps the connection from ever being idle: only the head's deadline ends it.
    const bool closed = test::waitUntil(
        [&] {
            if (dribbling->state() == QAbstractSocket::ConnectedState) {
                dribbling->write("a");
                dribbling->flush();
            }
            test::spin(20ms);
            return dribbling->state() == QAbstractSocket::UnconnectedState;
        },
        10s);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(waitClosed(*silent));
    EXPECT_TRUE(pingAnswers());
}

TEST_F(LanLimitsTest, ACrowdOfConnectionsGivesUpItsOldestWaitingOne)
{
    std::vector<std::unique_ptr<QTcpSocket>> crowd;
    for (int i = 0; i < limits::maxConnections; ++i)
        crowd.push_back(connectClient());
    ASSERT_TRUE(test::waitUntil([&] { return agent->localApi().openConnections() == limits::maxConnections; }));

    // One more closes the oldest, which has sent nothing, and is served.
    EXPECT_TRUE(pingAnswers());
    EXPECT_TRUE(waitClosed(*crowd.front()));
    EXPECT_EQ(crowd[1]->state(), QAbstractSocket::ConnectedState);
    EXPECT_LE(agent->localApi().openConnections(), limits::maxConnections);
}

TEST_F(LanLimitsTest, ExpectContinueAndHeadAreAnsweredAsHttpSays)
{
    // curl waits for "100 Continue" before a large body.
    const QByteArray body = R"({"type":"health"})";
    auto client = connectClient();
    client->write("POST /command HTTP/1.1\r\nHost: a\r\n" + kTokenHeader + "\r\nExpect: 100-continue\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\n\r\n");
    ASSERT_TRUE(test::waitUntil([&] { return client->bytesAvailable() >= 25; }, 5s));
    EXPECT_EQ(client->read(25), "HTTP/1.1 100 Continue\r\n\r\n");
    client->write(body);
    EXPECT_EQ(test::readAnswer(*client).status, 200);

    // One refused from its head gets the refusal, never the go-ahead.
    const RawAnswer refused = rawHttp(port, "POST /command HTTP/1.1\r\nHost: a\r\nExpect: 100-continue\r\nContent-Length: " +
                                                QByteArray::number(limits::maxUnverifiedBodyBytes + 1) + "\r\n\r\n");
    EXPECT_EQ(refused.status, 413);

    // HEAD: the head of the answer, no body, and the connection goes on cleanly.
    auto headClient = connectClient();
    headClient->write("HEAD /ping HTTP/1.1\r\nHost: a\r\n\r\n");
    ASSERT_TRUE(test::waitUntil([&] { return headClient->peek(4096).contains("\r\n\r\n"); }, 5s));
    const QByteArray head = headClient->readAll();
    EXPECT_TRUE(head.startsWith("HTTP/1.1 ")) << head.toStdString();
    EXPECT_TRUE(head.endsWith("\r\n\r\n")) << head.toStdString();
    EXPECT_TRUE(head.contains("Content-Length: ")) << head.toStdString();
    headClient->write(httpRequest("GET", "/ping"));
    const RawAnswer next = test::readAnswer(*headClient);
    EXPECT_EQ(next.status, 200);
    EXPECT_EQ(bodyOf(next)["ok"], true);
}
