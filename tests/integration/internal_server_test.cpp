// The built-in internal server address is an example shown in the console, never a destination:
// the real agent, paired with the reference server and cut off from the internet, keeps calling
// the server it was given while an impostor listens at the built-in address. Everything runs in a
// network namespace of the test's own, where that address exists on its loopback only.
#include "agent_process.h"
#include "base/json.h"
#include "network_namespace.h"
#include "server_process.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace lumivo;
using namespace lumivo::test;
using namespace std::chrono_literals;

namespace {

constexpr quint16 kAgentPort = 8765;

class InternalServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ns.created())
            GTEST_SKIP() << NetworkNamespace::unavailableReason().toStdString();
        ASSERT_TRUE(ns.ip({"addr", "add", "192.168.0.10/32", "dev", "lo"}));
        // The impostor: any HTTP server at the built-in address, logging every request it gets.
        impostor.setProcessChannelMode(QProcess::MergedChannels);
        const QStringList command = insideNamespace(ns) + QStringList{"python3", "-u", "-m", "http.server", "8012",
                                                                       "--bind", "192.168.0.10"};
        impostor.start(command.first(), command.mid(1));
        ASSERT_TRUE(waitUntil([&] { return impostorLog().contains(u"Serving HTTP"); }, 10s)) << impostorLog().toStdString();

        server.setLauncher(insideNamespace(ns));
        QString error;
        ASSERT_TRUE(server.start({"--install-code", "HALL-1", "--poll-interval", "2"}, error)) << error.toStdString();
    }
    void TearDown() override
    {
        agent.reset();
        impostor.kill();
        impostor.waitForFinished(5000);
    }

    const QString& impostorLog()
    {
        m_log += QString::fromUtf8(impostor.readAll());
        return m_log;
    }

    // The real agent, pairing itself with the install code, its internet checks failing.
    void startAgent(const QString& internalUrl)
    {
        QProcessEnvironment env = headlessAgentEnvironment();
        env.insert("CMS_AGENT_API_URL", server.baseUrl());
        env.insert("CMS_AGENT_INSTALL_CODE", "HALL-1");
        env.insert("CMS_AGENT_PORT", QString::number(kAgentPort));
        env.insert("CMS_AGENT_REACHABILITY_TARGETS", QString::fromUtf8(closedLoopbackTarget()));
        if (!internalUrl.isEmpty())
            env.insert("CMS_AGENT_INTERNAL_API_URL", internalUrl);
        agent = std::make_unique<AgentProcess>(ns, env);
        agent->start();
    }

    // A GET inside the namespace; the answer's JSON (null when there is none).
    Json getInside(quint16 port, const QString& target)
    {
        QProcess curl;
        const QStringList command = insideNamespace(ns) + QStringList{"curl", "-sf", "--max-time", "2",
                                                                      QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(target)};
        curl.start(command.first(), command.mid(1));
        if (!curl.waitForFinished(5000) || curl.exitCode() != 0)
            return Json();
        return Json::parse(curl.readAllStandardOutput().toStdString(), nullptr, false);
    }
    int heartbeats()
    {
        const Json devices = getInside(server.port(), "/admin/devices");
        if (!devices.is_object() || !devices.contains("devices") || devices["devices"].empty())
            return 0;
        return devices["devices"][0].value("heartbeatCount", 0);
    }

    TempHome home;
    NetworkNamespace ns{QStringLiteral("internal")};
    QProcess impostor;
    mgmt_test::ServerProcess server;
    std::unique_ptr<AgentProcess> agent;
    QString m_log;
};

} // namespace

TEST_F(InternalServer, TheBuiltInAddressIsNeverCalled)
{
    startAgent(QString());
    // Offline and paired: the health report says so and names the example address.
    Json health;
    ASSERT_TRUE(waitUntil(
        [&] {
            health = getInside(kAgentPort, "/health");
            return health.is_object() && health.value("internetOnline", true) == false &&
                   !health.value("deviceId", std::string()).empty();
        },
        30s))
        << health.dump() << agent->standardError().toStdString() << agent->standardOutput().toStdString();
    EXPECT_EQ(health["remoteMode"], "external");
    EXPECT_EQ(health["activeServerUrl"], server.baseUrl().toStdString());
    EXPECT_EQ(health["internalServerUrl"], "http://192.168.0.10:8012");

    // Heartbeats keep reaching the configured server; the impostor hears nothing.
    const int seen = heartbeats();
    ASSERT_TRUE(waitUntil([&] { return heartbeats() >= seen + 2; }, 20s));
    EXPECT_FALSE(impostorLog().contains(u"POST")) << impostorLog().toStdString();
    EXPECT_FALSE(impostorLog().contains(u"GET")) << impostorLog().toStdString();
}

// The same address configured on purpose is used: the test sees traffic where it looks for it.
TEST_F(InternalServer, AConfiguredInternalServerIsCalledWhileOffline)
{
    startAgent(QStringLiteral("http://192.168.0.10:8012"));
    ASSERT_TRUE(waitUntil([&] { return impostorLog().contains(u"POST /agent/"); }, 30s))
        << impostorLog().toStdString() << agent->standardError().toStdString();
}
