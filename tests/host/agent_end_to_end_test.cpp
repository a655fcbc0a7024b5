// The whole road a controller on the LAN takes: the agent's HTTP API, the gate, the capture and
// input pipelines, the system channel and the X11 host, against a private Xvfb with two monitors.
#include "backends/x11/x11_host.h"
#include "core/remote_agent.h"
#include "host_channel.h"
#include "raw_http.h"
#include "test_support.h"
#include "x_client.h"
#include "xvfb.h"

#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace lumivo;
using lumivo::test::httpRequest;
using lumivo::test::rawHttp;

namespace {

constexpr char kToken[] = "E2E-TOKEN";

class AgentOnX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        xvfb = std::make_unique<test::Xvfb>(test::XvfbOptions{3840, 1080, 24});
        xvfb->setMonitors(test::Xvfb::sideBySide());
        host = host::x11::X11Host::open(xvfb->display());
        ASSERT_TRUE(host);
        host->registerMethods(hostChannel);
        channel.setHostHandler(&hostChannel);
        client = std::make_unique<test::XClient>(xvfb->display());

        home.writeLoopbackAgentConfig("E2E", kToken);
        agent = std::make_unique<RemoteAgent>(channel);
        test::run(agent->start());
        ASSERT_TRUE(agent->localApi().httpPort().has_value());
        port = *agent->localApi().httpPort();
    }
    void TearDown() override
    {
        agent.reset();
        client.reset();
        host.reset();
        xvfb.reset();
    }

    test::TempHome home;
    std::unique_ptr<test::Xvfb> xvfb;
    host::HostChannel hostChannel;
    std::unique_ptr<host::x11::X11Host> host;
    SystemChannel channel;
    std::unique_ptr<test::XClient> client;
    std::unique_ptr<RemoteAgent> agent;
    quint16 port = 0;
};

} // namespace

TEST_F(AgentOnX11, ScreenshotOverTheLanIsARealPictureOfTheRightDisplay)
{
    // A red square in the middle of the right-hand monitor.
    client->addWindow(1920 + 860, 440, 200, 200, 0xD02020);
    client->sync();

    const test::RawAnswer answer =
        rawHttp(port, httpRequest("GET", QByteArray("/screenshot?display=2&scale=0.5&token=") + kToken), 15000);
    ASSERT_EQ(answer.status, 200) << answer.body.left(300).toStdString();
    EXPECT_EQ(answer.headers.value("content-type"), "image/jpeg");
    EXPECT_EQ(answer.headers.value("x-display"), "2");
    EXPECT_EQ(answer.headers.value("x-display-count"), "2");
    EXPECT_EQ(answer.headers.value("x-cursor-baked"), "1");
    EXPECT_TRUE(answer.headers.contains("x-screen-locked"));
    EXPECT_EQ(answer.headers.value("access-control-expose-headers"),
              "X-Cursor, X-Cursor-Baked, X-Display, X-Display-Count, X-Screen-Locked");

    const test::DecodedImage image =
        test::decodeJpeg(std::vector<std::uint8_t>(answer.body.begin(), answer.body.end()));
    EXPECT_EQ(image.width, 960);
    EXPECT_EQ(image.height, 540);
    EXPECT_TRUE(test::closeColour(image.at(480, 270), 0xD02020)) << std::hex << image.at(480, 270);
    EXPECT_FALSE(test::closeColour(image.at(100, 100), 0xD02020));

    // The same picture as a command, with its geometry.
    const Json shot =
        test::run(agent->dispatcher().executeCommand(QStringLiteral("screenshot"), {{"display", 2}, {"scale", "0.5"}}));
    EXPECT_EQ(shot["contentType"], "image/jpeg");
    EXPECT_EQ(shot["width"], 960);
    EXPECT_EQ(shot["sourceWidth"], 1920);
    EXPECT_EQ(shot["displayCount"], 2);
    EXPECT_TRUE(shot["screenLocked"].is_boolean());
}

TEST_F(AgentOnX11, ClickOverTheLanLandsOnTheSecondMonitor)
{
    const test::RawAnswer answer = rawHttp(
        port,
        httpRequest("POST", "/input/click", R"({"nx":0.5,"ny":0.5,"display":2})", {QByteArray("X-Token: ") + kToken}),
        15000);
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    client->sync();
    const test::PointerPosition pointer = client->pointer();
    EXPECT_EQ(pointer.x, 1920 + 960);
    EXPECT_EQ(pointer.y, 540);
    bool logged = false;
    for (const AgentHistoryEntry& e : agent->history())
        logged |= e.message == u"로컬 입력: input.click";
    EXPECT_TRUE(logged);
}
