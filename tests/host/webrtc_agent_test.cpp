// A controller's whole road to a live screen through the real agent: a browser page served from
// its own origin calls the agent's LAN API across origins (only the CORS answers let it through)
// with the WebRTC signalling commands, and the agent streams the X11 screen of a two-monitor Xvfb
// with GStreamer and injects the input it receives on the data channel.
#include "agent_on_x11.h"
#include "canned_http_server.h"
#include "chromium_peer.h"
#include "network_namespace.h"
#include "raw_http.h"
#include "remote/control_gate.h"
#include "webrtc/gst/gst_engine.h"
#include "webrtc/webrtc_session.h"
#include "webrtc_controller.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

using namespace lumivo;
using namespace std::chrono_literals;
using lumivo::test::httpRequest;
using lumivo::test::rawHttp;

namespace {

// ximagesrc grabs on a streaming thread while the host and the tests' X client use their own
// connections: Xlib must be thread-safe before the first connection opens.
const bool xlibThreads = [] { return XInitThreads() != 0; }();

constexpr char kToken[] = "RTC-E2E-TOKEN";
constexpr std::uint32_t kLeftColour = 0x20c040;
constexpr std::uint32_t kRightColour = 0xd02020;
constexpr std::uint32_t kChangeColour = 0x2040d0;
// The pointer is drawn into the picture: colours are sampled where the tests never put it.
constexpr int kSampleX = 300;
constexpr int kSampleY = 300;
// A STUN server on this machine that nobody answers: gathering stays local and quick.
const Json kLocalIceServers = Json::array({Json{{"urls", "stun:127.0.0.1:3478"}}});

constexpr char kPage[] = "<!doctype html><html><head><title>controller</title></head><body></body></html>";

QString jsLiteral(const Json& value)
{
    return QString::fromStdString(value.dump());
}

class WebRtcThroughTheAgent : public test::AgentOnTwoMonitors {
protected:
    void SetUp() override
    {
        if (!lan.unavailableReason().isEmpty())
            GTEST_SKIP() << lan.unavailableReason().toStdString();
        AgentOnTwoMonitors::SetUp();
        if (HasFatalFailure())
            return;
        client->addWindow(0, 0, 1920, 1080, kLeftColour);
        client->addWindow(1920, 0, 1920, 1080, kRightColour, true);
        client->warpPointer(5, 1075);
        client->sync();

        ASSERT_NO_FATAL_FAILURE(
            startAgent("RTC-E2E", kToken, {{"CMS_AGENT_CONSENT_REQUIRED", "0"}},
                       [this](RemoteAgent& a) { a.setWebRtcEngine(webrtc::createGstEngine(channel, host->liveScreen())); }));
    }

    void TearDown() override
    {
        controller.reset();
        browser.reset();
        pageServer.reset();
        AgentOnTwoMonitors::TearDown();
    }

    // The controller page on an origin of its own (http://127.0.0.1:<another port>).
    void openControllerPage()
    {
        pageServer = std::make_unique<test::CannedHttpServer>();
        pageServer->answer("/controller", 200, kPage, "text/html; charset=utf-8");
        const QString url = pageServer->baseUrl() + QStringLiteral("/controller");
        browser = std::make_unique<test::ChromiumPeer>(test::ChromiumPeer::Options{.url = url});
        const bool loaded = test::waitUntil(
            [&] {
                try {
                    return browser->evaluate(QStringLiteral("location.href + ' ' + document.readyState"), 2s) ==
                           (url + QStringLiteral(" complete")).toStdString();
                } catch (const std::runtime_error&) {
                    return false; // still navigating
                }
            },
            15s);
        ASSERT_TRUE(loaded);
        controller = std::make_unique<test::WebRtcController>(*browser);
    }

    // POST /command from the page, as a browser-based controller sends it; answers {"status",
    // "body"}. A refused preflight shows as a page exception ("Failed to fetch").
    Json commandFromPage(const char* type, const Json& payload)
    {
        const Json command{{"type", type}, {"payload", payload}};
        const QString url = QStringLiteral("http://127.0.0.1:%1/command").arg(port);
        return browser->evaluate(
            QStringLiteral("fetch(%1, {method: 'POST', headers: {'Content-Type': 'application/json', 'X-Token': %2},"
                           " body: JSON.stringify(%3)})"
                           ".then(async r => ({status: r.status, body: await r.json()}))")
                .arg(jsLiteral(url.toStdString()), jsLiteral(kToken), jsLiteral(command)),
            60s);
    }

    Json offerFromPage(bool canControl)
    {
        Json payload = Json::object();
        payload["sdp"] = Json{{"sdp", controller->createOffer().toStdString()}, {"type", "offer"}};
        payload["canControl"] = canControl;
        payload["display"] = 1;
        payload["iceServers"] = kLocalIceServers;
        payload["requesterName"] = "e2e controller";
        return commandFromPage("webrtc.offer", payload);
    }

    bool pointerReaches(int x, int y)
    {
        return test::waitUntil(
            [&] {
                const test::PointerPosition p = client->pointer();
                return p.x == x && p.y == y;
            },
            10s);
    }

    std::unique_ptr<test::CannedHttpServer> pageServer;
    test::NonLoopbackAddress lan;
    std::unique_ptr<test::ChromiumPeer> browser;
    std::unique_ptr<test::WebRtcController> controller;
};

} // namespace

TEST_F(WebRtcThroughTheAgent, ABrowserControllerWatchesDrivesSwitchesAndLeaves)
{
    openControllerPage();

    const Json offered = offerFromPage(true);
    ASSERT_EQ(offered.value("status", 0), 200) << offered.dump();
    EXPECT_EQ(offered["body"].value("ok", false), true);
    const Json answer = offered["body"].value("result", Json::object());
    EXPECT_EQ(answer.value("type", ""), "webrtc.answer");
    EXPECT_EQ(answer["sdp"].value("type", ""), "answer");
    EXPECT_GE(answer.value("candidateCount", 0), 1);
    ASSERT_TRUE(answer["candidateTypes"].is_array());
    EXPECT_FALSE(answer["candidateTypes"].empty());
    EXPECT_EQ(answer.value("iceTransportPolicy", ""), "all");
    EXPECT_EQ(answer.value("display", 0), 1);
    EXPECT_EQ(answer.value("displayCount", 0), 2);
    EXPECT_TRUE(answer.contains("screenLocked"));

    // Monitor 1 at its full size: 1920 wide needs no divisor.
    controller->acceptAnswer(QString::fromStdString(answer["sdp"].value("sdp", "")));
    EXPECT_EQ(controller->waitForFrames(3), QSize(1920, 1080));
    EXPECT_TRUE(controller->waitForColour(kSampleX, kSampleY, kLeftColour).has_value());
    EXPECT_TRUE(test::waitUntil([&] { return agent->gate().rtcConnected(); }, 10s));

    // Input on the data channel moves and clicks the real pointer.
    controller->waitForChannelOpen();
    client->takeEvents();
    controller->sendText(QStringLiteral(R"({"t":"move","nx":0.5,"ny":0.5})"));
    EXPECT_TRUE(pointerReaches(960, 540));
    controller->sendText(QStringLiteral(R"({"t":"click","nx":0.25,"ny":0.75,"display":2})"));
    EXPECT_TRUE(pointerReaches(1920 + 480, 810));
    std::vector<test::SeenEvent> seen;
    const bool clicked = test::waitUntil(
        [&] {
            for (const test::SeenEvent& e : client->takeEvents())
                seen.push_back(e);
            return std::any_of(seen.begin(), seen.end(),
                               [](const test::SeenEvent& e) { return e.kind == test::SeenKind::ButtonUp; });
        },
        10s);
    EXPECT_TRUE(clicked);
    const auto down = std::find_if(seen.begin(), seen.end(),
                                   [](const test::SeenEvent& e) { return e.kind == test::SeenKind::ButtonDown; });
    ASSERT_NE(down, seen.end());
    EXPECT_EQ(down->button, 1u);
    EXPECT_EQ(down->x, 1920 + 480);
    EXPECT_EQ(down->y, 810);

    // The second monitor on the same connection: no new offer, no new answer.
    const Json switched = commandFromPage("webrtc.display", Json{{"display", 2}});
    EXPECT_EQ(switched.value("status", 0), 200) << switched.dump();
    EXPECT_EQ(switched["body"], (Json{{"ok", true}, {"result", {{"ok", true}, {"display", 2}, {"displayCount", 2}}}}));
    EXPECT_TRUE(controller->waitForColour(kSampleX, kSampleY, kRightColour).has_value());
    // A switch starts at half size until the new capture's size is read, then goes back to full.
    EXPECT_TRUE(controller->waitForFrameSize(QSize(1920, 1080)));
    EXPECT_EQ(controller->connectionState(), QStringLiteral("connected"));

    // A fresh offer from a watch-only controller replaces the session: the picture comes, input
    // does not. A change drawn after the move is the clock: once the browser shows it, the agent has
    // long read the move sent before it (a still screen sends no frames to count).
    const Json reoffered = offerFromPage(false);
    ASSERT_EQ(reoffered.value("status", 0), 200) << reoffered.dump();
    controller->acceptAnswer(QString::fromStdString(reoffered["body"]["result"]["sdp"].value("sdp", "")));
    EXPECT_TRUE(controller->waitForColour(kSampleX, kSampleY, kLeftColour).has_value());
    EXPECT_TRUE(test::waitUntil([&] { return agent->gate().rtcConnected(); }, 10s));
    controller->waitForChannelOpen();
    controller->sendText(QStringLiteral(R"({"t":"move","nx":0.1,"ny":0.1})"));
    client->addWindow(600, 600, 64, 64, kChangeColour);
    EXPECT_TRUE(controller->waitForColour(632, 632, kChangeColour).has_value());
    const test::PointerPosition still = client->pointer();
    EXPECT_EQ(still.x, 1920 + 480);
    EXPECT_EQ(still.y, 810);

    // Bye ends everything at once and tells the browser.
    const Json bye = commandFromPage("webrtc.bye", Json::object());
    EXPECT_EQ(bye.value("status", 0), 200);
    EXPECT_EQ(bye["body"], (Json{{"ok", true}, {"result", {{"ok", true}}}}));
    EXPECT_FALSE(agent->gate().rtcConnected());
    EXPECT_EQ(agent->rtcSession(), nullptr);
    EXPECT_TRUE(test::waitUntil([&] { return controller->channelState() == QLatin1String("closed"); }, 10s));
    EXPECT_TRUE(test::waitUntil([&] { return controller->connectionState() != QLatin1String("connected"); }, 15s))
        << controller->connectionState().toStdString();
}

TEST_F(WebRtcThroughTheAgent, BadSignallingFailsCleanlyAndTheApiKeepsServing)
{
    // An offer that parses and asks for VP8 but has no ICE credentials: the engine gets as far as
    // the remote description before it is refused.
    const std::string offerWithoutIce = "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\na=group:BUNDLE 0\r\n"
                                        "m=video 9 UDP/TLS/RTP/SAVPF 96\r\nc=IN IP4 0.0.0.0\r\na=mid:0\r\n"
                                        "a=recvonly\r\na=rtcp-mux\r\na=rtpmap:96 VP8/90000\r\n";
    const struct {
        const char* name;
        const char* type;
        Json payload;
        int status;
        // The whole error text, or empty when any text will do.
        std::string error;
    } cases[] = {
        {"switch without a session", "webrtc.display", Json{{"display", 2}}, 500,
         "Bad state: 활성 WebRTC 세션이 없습니다"},
        {"bye without a session", "webrtc.bye", Json::object(), 200, ""},
        {"offer without sdp", "webrtc.offer", Json{{"canControl", true}, {"iceServers", kLocalIceServers}}, 500,
         "Bad state: webrtc offer sdp missing"},
        {"offer that is no SDP", "webrtc.offer", Json{{"sdp", "hello"}, {"iceServers", kLocalIceServers}}, 500, ""},
        {"offer the engine refuses", "webrtc.offer",
         Json{{"sdp", {{"sdp", offerWithoutIce}, {"type", "offer"}}}, {"iceServers", kLocalIceServers}}, 500, ""},
        // The failed offer left its session stored but with nothing running to switch.
        {"switch after a failed offer", "webrtc.display", Json{{"display", 2}}, 500,
         "Bad state: 활성 WebRTC 세션이 없습니다"},
        {"bye after a failed offer", "webrtc.bye", Json::object(), 200, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray body = QByteArray::fromStdString(Json{{"type", c.type}, {"payload", c.payload}}.dump());
        const test::RawAnswer answer =
            rawHttp(port, httpRequest("POST", "/command", body, {QByteArray("X-Token: ") + kToken}), 40000);
        ASSERT_EQ(answer.status, c.status) << answer.body.toStdString();
        EXPECT_EQ(answer.headers.value("access-control-allow-origin"), "*");
        const Json reply = Json::parse(answer.body.toStdString(), nullptr, false);
        if (c.status == 200) {
            EXPECT_EQ(reply, (Json{{"ok", true}, {"result", {{"ok", true}}}}));
            EXPECT_EQ(agent->rtcSession(), nullptr);
            continue;
        }
        EXPECT_EQ(reply.value("ok", true), false);
        const std::string error = reply.value("error", "");
        EXPECT_FALSE(error.empty());
        if (!c.error.empty()) {
            EXPECT_EQ(error, c.error);
        }
        EXPECT_EQ(agent->lastError().value_or(QString()).toStdString(), error);
        // Nothing keeps capturing for an offer that failed.
        if (const auto& session = agent->rtcSession()) {
            EXPECT_FALSE(session->hasPeerConnection());
            EXPECT_EQ(session->captureStream(), nullptr);
        }
        EXPECT_FALSE(agent->gate().rtcConnected());
    }

    const test::RawAnswer ping = rawHttp(port, httpRequest("GET", "/ping"));
    EXPECT_EQ(ping.status, 200);
    EXPECT_EQ(Json::parse(ping.body.toStdString(), nullptr, false).value("ok", false), true);
}
