#include "canned_http_server.h"
#include "channel/system_channel.h"
#include "base/clock.h"
#include "app/remote_agent.h"
#include "server/api_client.h"
#include "test_support.h"

#include <QTcpServer>
#include <algorithm>
#include <gtest/gtest.h>

using namespace lumivo;
using lumivo::test::CannedHttpServer;
using lumivo::test::TempHome;

namespace {

struct AgentAgainst {
    TempHome home;
    SystemChannel channel;
    std::unique_ptr<RemoteAgent> agent;

    explicit AgentAgainst(const QString& apiUrl, const QByteArray& extraJson = "")
    {
        home.writeConfig("{\"CMS_AGENT_API_URL\":\"" + apiUrl.toUtf8() + "\"" + extraJson + "}");
        agent = std::make_unique<RemoteAgent>(channel);
        agent->reloadConfig();
    }
    ApiClient& api() { return agent->api(); }
    int entriesContaining(const QString& text) const
    {
        int n = 0;
        for (const AgentHistoryEntry& e : agent->history())
            n += e.message.contains(text) ? 1 : 0;
        return n;
    }
};

} // namespace

TEST(ApiClient, AnswerShapes)
{
    CannedHttpServer server;
    struct Case {
        const char* path;
        int status;
        QByteArray body;
        int expectedStatus; // 0: success expected
        const char* expected; // error message, or the JSON of the result
    };
    const Case cases[] = {
        {"/a", 404, R"({"detail":"not found"})", 404, "not found"},
        {"/b", 500, "", 500, ""},
        {"/c", 500, R"({"x":1})", 500, "null"},
        {"/d", 500, R"({"detail":null,"error":"bad","message":"m"})", 500, "bad"},
        {"/e", 502, R"([1,2])", 502, "[1,2]"},
        {"/f", 200, "", 0, "{}"},
        {"/g", 200, "[1,2]", 0, "{}"},
        {"/h", 201, R"({"k":"v","n":[1]})", 0, R"({"k":"v","n":[1]})"},
    };
    for (const Case& c : cases)
        server.answer(c.path, c.status, c.body);

    AgentAgainst agent(server.baseUrl());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            const Json result = test::run(agent.api().post(QString::fromLatin1(c.path), {{"deviceId", "D"}, {"token", "T"}}));
            EXPECT_EQ(c.expectedStatus, 0);
            EXPECT_EQ(result.dump(), c.expected);
        } catch (const AgentApiException& error) {
            EXPECT_EQ(error.statusCode(), c.expectedStatus);
            EXPECT_EQ(error.message(), QString::fromUtf8(c.expected));
            EXPECT_FALSE(isConnectivityError(error));
        }
    }
    const test::RecordedRequest& request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.headers.value("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(request.body, R"({"deviceId":"D","token":"T"})");
}

TEST(ApiClient, NonJsonAnswerIsAParseFailureNotAnOutage)
{
    CannedHttpServer server;
    server.answer("/x", 200, "<html>hello</html>");
    // Nested past the parser's limit: refused while parsing, never copied or written out.
    server.answer("/deep", 200, "{\"a\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}");
    AgentAgainst agent(server.baseUrl());
    for (const QString& path : {QStringLiteral("/x"), QStringLiteral("/deep")}) {
        try {
            test::run(agent.api().post(path, Json::object()));
            FAIL() << "a non-JSON answer must fail";
        } catch (const FormatError& error) {
            EXPECT_FALSE(isConnectivityError(error));
            EXPECT_TRUE(error.text().startsWith(u"FormatException: "));
        }
    }
}

TEST(ApiClient, UnreachableServerIsStatusZeroAndNotedOncePerOutage)
{
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(test::closedLoopbackPort());
    AgentAgainst agent(base);
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            test::run(agent.api().post(QStringLiteral("/agent/heartbeat"), Json::object()));
            FAIL() << "nothing listens there";
        } catch (const AgentApiException& error) {
            EXPECT_EQ(error.statusCode(), 0);
            EXPECT_TRUE(error.message().startsWith(QStringLiteral("서버에 연결할 수 없습니다: ") + base + "\n"));
            EXPECT_TRUE(isConnectivityError(error));
            agent.api().noteOffline();
        }
    }
    EXPECT_EQ(agent.entriesContaining(base + QStringLiteral(" — ")), 1);
    EXPECT_EQ(agent.entriesContaining(QStringLiteral("네트워크 확인 후 자동 재시도합니다. (") + base + ")"), 1);
    EXPECT_TRUE(agent.api().serverOffline());

    agent.agent->setLastError(QStringLiteral("SocketException: Connection refused"));
    agent.api().noteOnline();
    agent.api().noteOnline();
    EXPECT_FALSE(agent.api().serverOffline());
    EXPECT_FALSE(agent.agent->lastError().has_value());
    EXPECT_EQ(agent.entriesContaining(QStringLiteral("서버 연결 복구됨")), 1);

    agent.agent->setLastError(QStringLiteral("401 invalid token"));
    agent.api().noteOnline();
    EXPECT_TRUE(agent.agent->lastError().has_value());
}

TEST(ApiClient, SelfSignedCertificateNeedsTheInsecureFlag)
{
    QSslCertificate certificate;
    QSslKey key;
    ASSERT_TRUE(test::makeSelfSignedCertificate(certificate, key));
    CannedHttpServer server;
    server.useTls(certificate, key);
    server.answer("/ok", 200, R"({"fine":true})");

    {
        AgentAgainst strict(server.baseUrl());
        try {
            test::run(strict.api().post(QStringLiteral("/ok"), Json::object()));
            FAIL() << "an unverified certificate must be refused";
        } catch (const std::exception& error) {
            EXPECT_TRUE(isConnectivityError(error)) << error.what();
        }
    }
    AgentAgainst lenient(server.baseUrl(), R"(,"CMS_AGENT_INSECURE_TLS":"1")");
    EXPECT_EQ(test::run(lenient.api().post(QStringLiteral("/ok"), Json::object())).dump(), R"({"fine":true})");
    EXPECT_EQ(test::run(lenient.api().post(QStringLiteral("/ok"), Json::object())).dump(), R"({"fine":true})");
    EXPECT_EQ(lenient.entriesContaining(QStringLiteral("TLS 인증서를 검증 없이 신뢰함(사설 CA/프록시): 127.0.0.1")), 1);
    EXPECT_EQ(lenient.agent->history().first().level, u"warn");
}

TEST(ApiClient, EffectiveServerFollowsModeAndInternet)
{
    CannedHttpServer external;
    CannedHttpServer internal;
    external.answer("/who", 200, R"({"server":"external"})");
    internal.answer("/who", 200, R"({"server":"internal"})");
    const QByteArray internalKey = ",\"CMS_AGENT_INTERNAL_API_URL\":\"" + internal.baseUrl().toUtf8() + "\"";

    AgentAgainst unset(external.baseUrl(), internalKey);
    EXPECT_EQ(test::run(unset.api().post(QStringLiteral("/who"), Json::object()))["server"], "external");
    unset.api().setInternetOnline(false);
    EXPECT_EQ(unset.api().effectiveRemoteMode(), u"internal");
    EXPECT_EQ(test::run(unset.api().post(QStringLiteral("/who"), Json::object()))["server"], "internal");

    AgentAgainst pinned(external.baseUrl(), internalKey + R"(,"CMS_AGENT_REMOTE_MODE":"internal")");
    EXPECT_EQ(test::run(pinned.api().post(QStringLiteral("/who"), Json::object()))["server"], "internal");
    AgentAgainst pinnedExternal(external.baseUrl(), internalKey + R"(,"CMS_AGENT_REMOTE_MODE":"external")");
    pinnedExternal.api().setInternetOnline(false);
    EXPECT_EQ(test::run(pinnedExternal.api().post(QStringLiteral("/who"), Json::object()))["server"], "external");
}

// The built-in internal address is a placeholder: with nothing configured the external server
// stays the only destination, whatever the internet and the mode say.
TEST(ApiClient, AnUnconfiguredInternalServerIsNeverCalled)
{
    CannedHttpServer external;
    external.answer("/who", 200, R"({"server":"external"})");
    for (const QByteArray& extra : {QByteArray(), QByteArray(R"(,"CMS_AGENT_REMOTE_MODE":"internal")"),
                                    QByteArray(R"(,"CMS_AGENT_INTERNAL_API_URL":"  ")")}) {
        SCOPED_TRACE(extra.constData());
        AgentAgainst agent(external.baseUrl(), extra);
        agent.api().setInternetOnline(false);
        EXPECT_FALSE(agent.agent->config()->internalApiUrlSet);
        EXPECT_EQ(agent.agent->config()->internalApiUrl, "http://192.168.0.10:8012") << "shown as the example";
        EXPECT_EQ(agent.api().effectiveRemoteMode(), u"external");
        EXPECT_EQ(agent.api().effectiveApiUrl(), external.baseUrl());
        EXPECT_EQ(test::run(agent.api().post(QStringLiteral("/who"), Json::object()))["server"], "external");
    }
}

// A redirect is a failure the caller reports: the body holds the token, and it is not sent again
// to wherever Location points, nor turned into a GET.
TEST(ApiClient, RedirectsAreNotFollowed)
{
    CannedHttpServer elsewhere;
    elsewhere.answer("/agent/heartbeat", 200, R"({"ok":true})");
    CannedHttpServer server;
    const QByteArray target = elsewhere.baseUrl().toUtf8() + "/agent/heartbeat";
    AgentAgainst agent(server.baseUrl());
    for (const int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        server.redirect("/agent/heartbeat", status, target);
        try {
            test::run(agent.api().post(QStringLiteral("/agent/heartbeat"), {{"deviceId", "D"}, {"token", "SECRET"}}));
            ADD_FAILURE() << "a redirect must fail";
        } catch (const AgentApiException& error) {
            EXPECT_EQ(error.statusCode(), status);
            EXPECT_EQ(error.message(), QStringLiteral("server answered HTTP %1 (redirect to %2), not followed: check "
                                                      "the server URL")
                                           .arg(status)
                                           .arg(QString::fromUtf8(target)));
            EXPECT_FALSE(isConnectivityError(error));
        }
    }
    EXPECT_EQ(server.requests().size(), 5);
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

// One outage is one offline and one recovery note: a failure of an attempt that set out before
// the server was last seen back (a poll sent while it was down) notes nothing.
TEST(ApiClient, AFailureOlderThanTheLastSuccessIsNoNewOutage)
{
    SystemChannel channel;
    RemoteAgent agent(channel);
    ApiClient& api = agent.api();
    const auto notes = [&](const QString& start) {
        return std::count_if(agent.history().begin(), agent.history().end(),
                             [&](const AgentHistoryEntry& e) { return e.message.startsWith(start); });
    };
    const QString offline = QStringLiteral("서버에 연결할 수 없습니다 — ");
    const QString recovered = QStringLiteral("서버 연결 복구됨");

    api.noteOffline();
    const qint64 pollSetOut = AgentClock::instance().monotonicMs();
    AgentClock::instance().advance(std::chrono::seconds(1));
    api.noteOnline();            // the relay reached the server again
    api.noteOffline(pollSetOut); // the poll sent while it was down fails only now
    EXPECT_FALSE(api.serverOffline());
    EXPECT_EQ(notes(offline), 1);
    EXPECT_EQ(notes(recovered), 1);

    // A failure of an attempt that set out after the success is a new outage.
    AgentClock::instance().advance(std::chrono::seconds(1));
    api.noteOffline(AgentClock::instance().monotonicMs());
    EXPECT_TRUE(api.serverOffline());
    EXPECT_EQ(notes(offline), 2);
    AgentClock::instance().reset();
}
