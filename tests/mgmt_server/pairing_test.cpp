// Pairing by install code and the token rule of every other agent call.
#include "server_fixture.h"

namespace mgmt_test {
namespace {

class PairingTest : public ServerTest {};

TEST_F(PairingTest, IssuedCodeCreatesADeviceWhoseTokenGuardsEveryAgentCall)
{
    ASSERT_NO_FATAL_FAILURE(startServer({"--install-code", "KIOSK-1"}));
    const Paired device = pair("KIOSK-1");
    ASSERT_FALSE(device.deviceId.isEmpty());
    ASSERT_FALSE(device.token.isEmpty());

    const Json& answer = device.answer;
    EXPECT_EQ(answer["apiUrl"], server.baseUrl().toStdString());
    EXPECT_EQ(answer["relayWsUrl"], server.relayUrl(device.deviceId).toStdString());
    EXPECT_EQ(answer["deviceName"], "kiosk-test");
    EXPECT_EQ(answer["pollInterval"], 5);
    EXPECT_EQ(answer["commandEnabled"], true);
    EXPECT_EQ(answer["relayEnabled"], true);
    // Unconfigured settings stay out, so the agent keeps its own.
    EXPECT_FALSE(answer.contains("consentRequired"));
    EXPECT_FALSE(answer.contains("updateManifestUrl"));

    const std::string id = device.deviceId.toStdString();
    const std::string token = device.token.toStdString();
    const std::vector<std::pair<const char*, Json>> badCredentials = {
        {"no token", {{"deviceId", id}}},
        {"wrong token", {{"deviceId", id}, {"token", token + "x"}}},
        {"unknown device", {{"deviceId", "dev-unknown"}, {"token", token}}},
        {"token of no device", {{"deviceId", ""}, {"token", token}}},
        {"token as a number", {{"deviceId", id}, {"token", 12345}}},
    };
    for (const char* path : {"/agent/heartbeat", "/agent/commands/next", "/agent/commands/1/result", "/agent/schedules",
                             "/agent/screenshot-log", "/agent/alert"}) {
        for (const auto& [name, body] : badCredentials) {
            const Reply reply = http->post(path, body);
            EXPECT_EQ(reply.status, 401) << path << ", " << name;
            EXPECT_EQ(reply.json, Json({{"detail", "invalid device token"}})) << path << ", " << name;
        }
    }

    const Json capabilities = {{"agentVersion", "1.2.5"}, {"displays", Json::array({1, 2})}};
    const Reply ok = http->post("/agent/heartbeat", device.credentialsWith({{"capabilities", capabilities}}));
    EXPECT_EQ(ok.status, 200) << ok.raw.toStdString();

    const Json record = deviceRecord(device.deviceId);
    EXPECT_EQ(record["heartbeatCount"], 1) << "rejected heartbeats must not count";
    EXPECT_EQ(record["lastCapabilities"], capabilities);
    EXPECT_FALSE(record["lastHeartbeat"].contains("token"));
}

TEST_F(PairingTest, UnissuedCodesAndMalformedBodiesAreRefused)
{
    ASSERT_NO_FATAL_FAILURE(startServer({"--install-code", "KIOSK-1"}));
    const std::vector<std::pair<const char*, Json>> refused = {
        {"unknown code", {{"installCode", "KIOSK-2"}}},
        {"case differs", {{"installCode", "kiosk-1"}}},
        {"surrounding blank", {{"installCode", "KIOSK-1 "}}},
        {"no code", Json::object()},
    };
    for (const auto& [name, body] : refused) {
        const Reply reply = http->post("/agent/pair-by-install-code", body);
        EXPECT_EQ(reply.status, 400) << name;
        EXPECT_EQ(reply.json, Json({{"detail", "invalid install code"}})) << name;
    }

    const QByteArray deep = "{\"installCode\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    for (const QByteArray& body : {QByteArray("{\"installCode\":"), QByteArray("[1]"), deep}) {
        const Reply reply = http->postRaw("/agent/heartbeat", body);
        EXPECT_EQ(reply.status, 400) << body.left(80).toStdString();
        EXPECT_TRUE(reply.json.contains("detail")) << reply.raw.left(80).toStdString();
    }
    EXPECT_TRUE(http->get("/admin/devices").json["devices"].empty());
}

TEST_F(PairingTest, PairFallbackServesTheSameHandlerAndKnownDevicesKeepTheirIdentity)
{
    ASSERT_NO_FATAL_FAILURE(startServer({"--install-code", "A1", "--install-code", "B2"}));
    const Paired first = pair("A1", "/pair");
    const Paired again = pair("B2", "/agent/pair-by-install-code", first.deviceId.toStdString());
    EXPECT_EQ(again.deviceId, first.deviceId);
    EXPECT_EQ(again.token, first.token);
    EXPECT_EQ(deviceRecord(first.deviceId)["installCode"], "B2");

    const Paired other = pair("A1", "/pair", "dev-never-issued");
    EXPECT_NE(other.deviceId, first.deviceId);
    EXPECT_EQ(http->get("/admin/devices").json["devices"].size(), 2u);
}

TEST_F(PairingTest, PairEndpoint404SendsTheAgentToThePairFallback)
{
    ASSERT_NO_FATAL_FAILURE(startServer({"--install-code", "KIOSK-1", "--pair-endpoint-404"}));
    const Json body = {{"installCode", "KIOSK-1"}, {"deviceId", ""}};
    const Reply missing = http->post("/agent/pair-by-install-code", body);
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.json, Json({{"detail", "not found"}}));
    EXPECT_EQ(http->post("/pair", body).status, 200);

    const Reply switched = http->post("/admin/switches", {{"pairEndpoint404", false}});
    EXPECT_EQ(switched.json["pairEndpoint404"], false);
    EXPECT_EQ(http->post("/agent/pair-by-install-code", body).status, 200);
}

TEST_F(PairingTest, CodeSettingsFromTheAdminApiShapeTheAnswer)
{
    ASSERT_NO_FATAL_FAILURE(startServer({}));
    const Reply created = http->post("/admin/install-codes", {{"code", "HALL-7"},
                                                              {"deviceName", "Lobby screen"},
                                                              {"venueName", "Hall 7"},
                                                              {"consentRequired", false},
                                                              {"updateManifestUrl", "http://127.0.0.1:1/manifest.json"},
                                                              {"pollInterval", 30}});
    ASSERT_EQ(created.status, 200) << created.raw.toStdString();

    const Paired device = pair("HALL-7");
    EXPECT_EQ(device.answer["deviceName"], "Lobby screen");
    EXPECT_EQ(device.answer["venueName"], "Hall 7");
    EXPECT_EQ(device.answer["pollInterval"], 30);
    EXPECT_EQ(device.answer["consentRequired"], false);
    EXPECT_EQ(device.answer["updateManifestUrl"], "http://127.0.0.1:1/manifest.json");

    const Reply generated = http->post("/admin/install-codes", Json::object());
    const std::string code = generated.json.value("code", "");
    EXPECT_EQ(code.size(), 8u);
    EXPECT_EQ(http->post("/pair", {{"installCode", code}}).status, 200);

    EXPECT_EQ(http->post("/admin/install-codes", {{"code", "X"}, {"pollInterval", "5"}}).status, 400);
}

TEST_F(PairingTest, AnswerOverrideIsSentVerbatimAndItsIdentityIsAccepted)
{
    ASSERT_NO_FATAL_FAILURE(startServer({}));
    const Json override = {{"pairing", {{"device_id", "D-1"}, {"agent_token", "T-1"}}}, {"commandEnabled", false}};
    ASSERT_EQ(http->post("/admin/install-codes", {{"code", "ODD"}, {"answerOverride", override}}).status, 200);

    const Reply reply = http->post("/agent/pair-by-install-code", {{"installCode", "ODD"}});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.raw.toStdString(), override.dump());

    EXPECT_EQ(http->post("/agent/heartbeat", {{"deviceId", "D-1"}, {"token", "T-1"}}).status, 200);
    EXPECT_EQ(http->post("/agent/heartbeat", {{"deviceId", "D-1"}, {"token", "T-2"}}).status, 401);
}

} // namespace
} // namespace mgmt_test
