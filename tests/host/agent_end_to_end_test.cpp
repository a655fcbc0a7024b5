// The whole road a controller on the LAN takes: the agent's HTTP API, the gate, the capture and
// input pipelines, the system channel and the X11 host, against a private Xvfb with two monitors.
#include "agent_on_x11.h"
#include "commands/dispatcher.h"
#include "raw_http.h"

#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace lumivo;
using lumivo::test::httpRequest;
using lumivo::test::rawHttp;

namespace {

constexpr char kToken[] = "E2E-TOKEN";

class AgentOnX11 : public test::AgentOnTwoMonitors {
protected:
    void SetUp() override
    {
        AgentOnTwoMonitors::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(startAgent("E2E", kToken));
    }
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

    // Display 0 is the whole desktop, both monitors side by side, over either road.
    const test::RawAnswer whole =
        rawHttp(port, httpRequest("GET", QByteArray("/screenshot?display=0&scale=0.25&token=") + kToken), 15000);
    ASSERT_EQ(whole.status, 200) << whole.body.left(300).toStdString();
    EXPECT_EQ(whole.headers.value("x-display"), "0");
    const test::DecodedImage desktop =
        test::decodeJpeg(std::vector<std::uint8_t>(whole.body.begin(), whole.body.end()));
    EXPECT_EQ(desktop.width, 960);
    EXPECT_EQ(desktop.height, 270);
    EXPECT_TRUE(test::closeColour(desktop.at((1920 + 960) / 4, 540 / 4), 0xD02020)) << std::hex << desktop.at(720, 135);
    const Json all = test::run(agent->dispatcher().executeCommand(QStringLiteral("screenshot"), {{"display", 0}}));
    EXPECT_EQ(all["contentType"], "image/jpeg");
    EXPECT_EQ(all["width"], 2688); // the default scale, 0.7
    EXPECT_EQ(all["sourceWidth"], 3840);
    EXPECT_EQ(all["sourceHeight"], 1080);
    EXPECT_EQ(all["display"], 0);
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
