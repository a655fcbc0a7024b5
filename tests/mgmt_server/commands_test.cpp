// Command polling, results, forced answers, schedules and the kept uploads.
#include "server_fixture.h"

#include <QTemporaryDir>

namespace mgmt_test {
namespace {

// Fixture that starts a server issuing install code KIOSK-1 and pairs one device. The device's
// credentials go with every agent-side call.
class CommandsTest : public ServerTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startServer({"--install-code", "KIOSK-1"}));
        device = pair("KIOSK-1");
        ASSERT_FALSE(device.deviceId.isEmpty());
    }

    // The command's fields are merged into a body holding the device id, so a deviceId key in
    // `command` would override it. Returns the assigned id, or null JSON if the reply has none.
    Json queue(const Json& command)
    {
        Json body = {{"deviceId", device.deviceId.toStdString()}};
        body.update(command);
        const Reply reply = http->post("/admin/commands", body);
        EXPECT_EQ(reply.status, 200) << reply.raw.toStdString();
        return reply.json.value("id", Json());
    }

    // Polls as the agent. The reply holds the next deliverable command, or a null command when
    // there is none.
    Json next() { return http->post("/agent/commands/next", device.credentials()).json; }

    // The id is dumped as JSON, so the number 42 gives /admin/commands/42.
    Json command(const Json& id) { return http->get("/admin/commands/" + QString::fromStdString(id.dump())).json; }

    Paired device;
};

TEST_F(CommandsTest, PollingTakesCommandsInOrderAndResultsAreFiledById)
{
    const Json first = queue({{"type", "ping"}});
    const Json second = queue({{"type", "screenshot"}, {"payload", {{"display", 1}, {"scale", 0.5}}}});
    // With no id chosen, ids are numbered from 1 in the order commands are queued.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(command(1)["state"], "queued");

    // A command queued without a payload is delivered with an empty object as its payload.
    EXPECT_EQ(next(), Json({{"command", {{"id", 1}, {"type", "ping"}, {"payload", Json::object()}}}}));
    EXPECT_EQ(next()["command"],
              Json({{"id", 2}, {"type", "screenshot"}, {"payload", {{"display", 1}, {"scale", 0.5}}}}));
    // Once the queue is drained, a poll gets a null command instead of an error.
    EXPECT_EQ(next(), Json({{"command", nullptr}}));

    const Json failure = {{"error", "capture failed"}};
    const Reply posted =
        http->post("/agent/commands/2/result", device.credentialsWith({{"ok", false}, {"result", failure}}));
    EXPECT_EQ(posted.status, 200);

    const Json done = command(2);
    EXPECT_EQ(done["pending"], false);
    // "via" records that the result came in through the polling endpoint.
    EXPECT_EQ(done["via"], "poll");
    EXPECT_EQ(done["ok"], false);
    EXPECT_EQ(done["result"], failure);
    const Json waiting = command(1);
    // Command 1 was delivered but never answered, so it is still pending and its state is "sent",
    // not "queued".
    EXPECT_EQ(waiting["pending"], true);
    EXPECT_EQ(waiting["state"], "sent");

    EXPECT_EQ(http->get("/admin/commands/99").status, 404);
}

TEST_F(CommandsTest, RoadDecidesWhetherPollingMayDeliverACommand)
{
    const Json relayOnly = queue({{"type", "webrtc.offer"}, {"road", "relay"}});
    const Json pollOnly = queue({{"type", "ping"}, {"road", "poll"}});
    // Without a relay connection only the poll command goes out; the relay one waits.
    EXPECT_EQ(next()["command"]["id"], pollOnly);
    EXPECT_EQ(next(), Json({{"command", nullptr}}));
    EXPECT_EQ(command(relayOnly)["state"], "queued");
    // The device record lists only the relay command as still waiting.
    EXPECT_EQ(deviceRecord(device.deviceId)["queuedCommands"], Json::array({relayOnly}));

    // An unknown road is rejected with 400, and an unknown device with 404.
    EXPECT_EQ(http->post("/admin/commands",
                         {{"deviceId", device.deviceId.toStdString()}, {"type", "ping"}, {"road", "carrier-pigeon"}})
                  .status,
              400);
    EXPECT_EQ(http->post("/admin/commands", {{"deviceId", "dev-unknown"}, {"type", "ping"}}).status, 404);
}

TEST_F(CommandsTest, ChosenIdsAreUsedInThePathAndCannotBeReused)
{
    // A chosen id is used as given, and queuing it again fails with 409, even while the first
    // command is still queued.
    EXPECT_EQ(queue({{"type", "ping"}, {"id", 42}}), 42);
    EXPECT_EQ(http->post("/admin/commands", {{"deviceId", device.deviceId.toStdString()}, {"type", "ping"}, {"id", 42}})
                  .status,
              409);
    EXPECT_EQ(next()["command"]["id"], 42);
    http->post("/agent/commands/42/result", device.credentialsWith({{"ok", true}, {"result", {{"pong", true}}}}));
    EXPECT_EQ(command(42)["result"], Json({{"pong", true}}));
}

TEST_F(CommandsTest, ForcedAnswerReplacesAPathForTheGivenNumberOfCalls)
{
    // The forced answer replaces the real handler for `times` calls. After two 401 replies, the
    // third heartbeat reaches the real handler again.
    const Reply forced =
        http->post("/admin/forced-responses",
                   {{"path", "/agent/heartbeat"}, {"status", 401}, {"body", {{"detail", "revoked"}}}, {"times", 2}});
    ASSERT_EQ(forced.status, 200) << forced.raw.toStdString();
    for (int call = 0; call < 2; ++call) {
        const Reply reply = http->post("/agent/heartbeat", device.credentials());
        EXPECT_EQ(reply.status, 401);
        EXPECT_EQ(reply.json, Json({{"detail", "revoked"}}));
    }
    EXPECT_EQ(http->post("/agent/heartbeat", device.credentials()).status, 200);

    // A raw body lets a test send what no JSON encoder would: here nothing at all.
    http->post("/admin/forced-responses", {{"path", "/agent/schedules"}, {"status", 500}, {"rawBody", ""}});
    const Reply empty = http->post("/agent/schedules", device.credentials());
    EXPECT_EQ(empty.status, 500);
    EXPECT_TRUE(empty.raw.isEmpty());
    // A forced answer with status 0 clears the path, and the real handler answers again.
    http->post("/admin/forced-responses", {{"path", "/agent/schedules"}, {"status", 0}});
    EXPECT_EQ(http->post("/agent/schedules", device.credentials()).status, 200);

    // Admin paths cannot be forced: the request is refused with 400.
    EXPECT_EQ(http->post("/admin/forced-responses", {{"path", "/admin/devices"}, {"status", 500}}).status, 400);
}

TEST_F(CommandsTest, SchedulesUploadsAndAlertsAreKeptPerDevice)
{
    const Json schedules = Json::array({{{"name", "Open"}, {"time", "09:00"}, {"weekdays", {1, 2, 3}}}});
    ASSERT_EQ(http->post("/admin/devices/" + device.deviceId + "/schedules",
                         {{"schedules", schedules}, {"venueName", "Hall 7"}})
                  .status,
              200);
    // The agent receives the schedules and venue name exactly as they were stored.
    EXPECT_EQ(http->post("/agent/schedules", device.credentials()).json,
              Json({{"schedules", schedules}, {"venueName", "Hall 7"}}));

    const Reply upload = http->post(
        "/agent/screenshot-log",
        device.credentialsWith(
            {{"capturedAt", "2024-01-01T00:00:00.000Z"}, {"data", "AAECAw=="}, {"width", 2}, {"height", 1}}));
    EXPECT_EQ(upload.status, 200);
    const QString logsPath = "/admin/devices/" + device.deviceId + "/screenshot-logs";
    const Json listed = http->get(logsPath).json["screenshotLogs"];
    ASSERT_EQ(listed.size(), 1u);
    // The listing reports the size of the uploaded data (4 bytes here) and leaves out both the
    // data and the token unless ?data=1 is asked for.
    EXPECT_EQ(listed[0]["dataBytes"], 4);
    EXPECT_EQ(listed[0]["width"], 2);
    EXPECT_FALSE(listed[0].contains("data"));
    EXPECT_FALSE(listed[0].contains("token"));
    EXPECT_EQ(http->get(logsPath + "?data=1").json["screenshotLogs"][0]["data"], "AAECAw==");

    // Only the newest alerts are kept, so a chatty agent cannot grow the server without end.
    constexpr int kSent = 55;
    // Of the 55 alerts sent, only the newest 50 are kept, so the first kept alert has body "6" and
    // the last has body "55".
    for (int i = 1; i <= kSent; ++i)
        http->post("/agent/alert", device.credentialsWith({{"type", "resource"},
                                                           {"title", "low disk"},
                                                           {"body", std::to_string(i)},
                                                           {"context", {{"freePercent", 3}}}}));
    const Json alerts = http->get("/admin/devices/" + device.deviceId + "/alerts").json["alerts"];
    ASSERT_EQ(alerts.size(), 50u);
    EXPECT_EQ(alerts.front()["body"], "6");
    EXPECT_EQ(alerts.back()["body"], std::to_string(kSent));
    EXPECT_EQ(alerts.back()["context"], Json({{"freePercent", 3}}));
}

// A server killed and started again on its state file still knows the device, its queue and the
// commands already answered.
TEST_F(ServerTest, StateFileKeepsDevicesAndCommandsAcrossAKill)
{
    // The temporary folder is removed at the end of the test, and the state file with it.
    QTemporaryDir folder;
    const QString stateFile = folder.filePath("state.json");
    ASSERT_NO_FATAL_FAILURE(startServer({"--install-code", "KIOSK-1", "--state-file", stateFile}));
    const Paired device = pair("KIOSK-1");
    for (const char* type : {"ping", "health"})
        http->post("/admin/commands", {{"deviceId", device.deviceId.toStdString()}, {"type", type}, {"road", "poll"}});
    // Before the kill, command 1 is delivered and answered, and command 2 is still queued.
    http->post("/agent/commands/next", device.credentials());
    http->post("/agent/commands/1/result", device.credentialsWith({{"ok", true}, {"result", {{"pong", true}}}}));

    server.kill();
    // The server is restarted on the same port with no install-code option, so whatever it knows
    // can come only from the state file.
    ASSERT_NO_FATAL_FAILURE(startServer({"--port", QString::number(server.port()), "--state-file", stateFile}));
    EXPECT_EQ(http->post("/agent/heartbeat", device.credentials()).status, 200);
    EXPECT_EQ(http->get("/admin/commands/1").json.value("result", Json()), Json({{"pong", true}}));
    EXPECT_EQ(http->post("/agent/commands/next", device.credentials()).json["command"],
              Json({{"id", 2}, {"type", "health"}, {"payload", Json::object()}}));
    // The next id is 3, so the id counter survived the restart as well.
    EXPECT_EQ(http->post("/admin/commands", {{"deviceId", device.deviceId.toStdString()}, {"type", "ping"}}).json["id"],
              3);
    // The pairing code is kept too: the same device pairs again.
    EXPECT_EQ(pair("KIOSK-1", "/agent/pair-by-install-code", device.deviceId.toStdString()).deviceId, device.deviceId);
}

} // namespace
} // namespace mgmt_test
