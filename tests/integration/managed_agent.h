#pragma once
// An agent in a private HOME that talks to a real reference management server on 127.0.0.1.
#include "channel/system_channel.h"
#include "app/remote_agent.h"
#include "http_client.h"
#include "server_process.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace lumivo::test {

class ManagedAgent {
public:
    // The agent goes first: it winds down its own work while the server is still there.
    ~ManagedAgent() { agent.reset(); }

    // Use with ASSERT_NO_FATAL_FAILURE.
    void startServer(const QStringList& arguments = {})
    {
        QString error;
        ASSERT_TRUE(server.start(arguments, error)) << error.toStdString();
        admin = std::make_unique<mgmt_test::HttpClient>(server.baseUrl());
    }

    // Writes the configuration (pointing at the server, no update checks) plus `extra` members,
    // then creates the agent with it loaded.
    void createAgent(const Json& extra = Json::object())
    {
        Json config = {{"CMS_AGENT_API_URL", server.baseUrl().toStdString()},
                       {"CMS_AGENT_UPDATE_MANIFEST_URL", ""},
                       {"CMS_AGENT_BIND", "127.0.0.1"},
                       {"CMS_AGENT_PORT", "0"},
                       {"CMS_AGENT_RELAY_ENABLED", "0"}};
        config.update(extra);
        home.writeConfig(QByteArray::fromStdString(config.dump()));
        agent = std::make_unique<RemoteAgent>(channel);
        agent->reloadConfig();
    }

    // Pairs through the server's API directly and writes the identity into the configuration.
    void createPairedAgent(const Json& extra = Json::object())
    {
        admin->post(QStringLiteral("/admin/install-codes"), {{"code", "PAIRED-1"}});
        const mgmt_test::Reply reply =
            admin->post(QStringLiteral("/agent/pair-by-install-code"), {{"installCode", "PAIRED-1"}, {"deviceId", ""}});
        ASSERT_EQ(reply.status, 200) << reply.raw.toStdString();
        deviceId = QString::fromStdString(reply.json.value("deviceId", std::string()));
        token = QString::fromStdString(reply.json.value("token", std::string()));
        Json identity = {{"CMS_AGENT_DEVICE_ID", deviceId.toStdString()}, {"CMS_AGENT_TOKEN", token.toStdString()}};
        identity.update(extra);
        createAgent(identity);
    }

    Json config() const { return Json::parse(home.readConfig().toStdString(), nullptr, false); }
    Json device() { return admin->get(QStringLiteral("/admin/devices/") + deviceId).json; }

    int historyCount(const QString& text) const
    {
        int n = 0;
        for (const AgentHistoryEntry& e : agent->history())
            n += e.message == text ? 1 : 0;
        return n;
    }

    TempHome home;
    mgmt_test::ServerProcess server;
    std::unique_ptr<mgmt_test::HttpClient> admin;
    SystemChannel channel;
    std::unique_ptr<RemoteAgent> agent;
    QString deviceId;
    QString token;
};

} // namespace lumivo::test
