// captureScreen on two 1920 x 1080 monitors side by side: argument reading, sizes, the fallback
// for display numbers beyond the count, the whole desktop for display 0, pictures that decode and
// show the right monitor, the pointer drawn in, and captures in flight side by side.
#include "host_on_xvfb.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace lumivo;
using namespace lumivo::test;

namespace {

// Colours of the two marks drawn once for the whole suite, which showsRed and showsGreen test a
// picture against.
constexpr std::uint32_t kRed = 0xff0000;
constexpr std::uint32_t kGreen = 0x00c000;

// Every test here shares one 3840 x 1080 server cut into two monitors side by side, so display 1
// spans x 0 to 1919 and display 2 spans x 1920 to 3839; windows a test adds stay until that test
// removes them.
class CaptureScreen : public HostOnXvfb {
protected:
    static void SetUpTestSuite()
    {
        // startSuite runs this before the host opens. Red covers screen x 2220 to 2419 and y 200
        // to 299; green covers x 1500 to 1699 and y 800 to 899, wholly inside display 1.
        startSuite({3840, 1080, 24}, Xvfb::sideBySide(), [](XClient& x) {
            // A red mark on display 2 (RIGHT) at (300, 200) of that monitor, a green one on display 1.
            x.addWindow(1920 + 300, 200, 200, 100, kRed);
            x.addWindow(1500, 800, 200, 100, kGreen);
        });
    }
    // Runs before each test, so one test's pointer move never reaches the next; (10, 1070) is
    // display 1's lower left corner, far from both probe points.
    void SetUp() override { client->warpPointer(10, 1070); } // away from the marks

    // Whether a picture of a whole monitor at `scale` shows the red mark (display 2) or the green
    // one (display 1).
    static bool showsRed(const DecodedImage& image, double scale)
    {
        // (400, 250) lies inside the red mark in display 2's own coordinates; the probe scales and
        // truncates, so at 0.5 it reads pixel (200, 125).
        return closeColour(image.at(int(400 * scale), int(250 * scale)), kRed);
    }
    static bool showsGreen(const DecodedImage& image, double scale)
    {
        // Display 1 starts at x 0, so monitor and screen coordinates agree; at 0.5 the probe reads
        // (800, 425) inside the green mark.
        return closeColour(image.at(int(1600 * scale), int(850 * scale)), kGreen);
    }
};

TEST_F(CaptureScreen, AnswersTheMapWithSizesFromScaleAndDisplay)
{
    // display is what the answer echoes, not the monitor shown: 3 echoes 3 and 1e300 echoes
    // INT64_MAX while the pixels come from display 1. Sizes round to the nearest pixel, e.g. 0.001
    // gives 1.92 x 1.08, so 2 x 1.
    const struct {
        const char* name;
        Json argument;
        int width, height;
        std::int64_t display;
        bool displayOne; // the picture is of display 1
    } cases[] = {
        {"no argument", Json(), 1920, 1080, 1, true},
        {"not a map", Json::array({0.5, 2}), 1920, 1080, 1, true},
        {"half", {{"scale", 0.5}, {"display", 1}}, 960, 540, 1, true},
        {"half of display 2", {{"scale", 0.5}, {"display", 2}}, 960, 540, 2, false},
        {"above 1 never enlarges", {{"scale", 1.5}, {"display", 2}}, 1920, 1080, 2, false},
        {"0 means full size", {{"scale", 0}}, 1920, 1080, 1, true},
        {"negative means full size", {{"scale", -0.5}}, 1920, 1080, 1, true},
        {"tiny keeps one pixel", {{"scale", 0.001}}, 2, 1, 1, true},
        {"rounds half away from zero", {{"scale", 0.7}}, 1344, 756, 1, true},
        {"a text scale is no number", {{"scale", "0.5"}}, 1920, 1080, 1, true},
        {"NaN scale", {{"scale", std::nan("")}}, 1920, 1080, 1, true},
        {"a text display is no number", {{"display", "2"}}, 1920, 1080, 1, true},
        {"display truncated toward zero", {{"display", 2.9}}, 1920, 1080, 2, false},
        {"display 3 of 2 captures display 1", {{"display", 3}}, 1920, 1080, 3, true},
        {"huge display captures display 1", {{"display", 1e300}}, 1920, 1080, INT64_MAX, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Json answer = host->value("captureScreen", c.argument);
        ASSERT_TRUE(answer.is_object());
        std::vector<std::string> keys;
        for (const auto& [key, value] : answer.items())
            keys.push_back(key);
        // The expected keys are not alphabetical, so this also requires items() to list them in
        // the order the host wrote them.
        EXPECT_EQ(keys, (std::vector<std::string>{"data", "width", "height", "sourceWidth", "sourceHeight", "cursor",
                                                  "display", "displayCount"}));
        EXPECT_TRUE(answer["data"].is_binary());
        EXPECT_EQ(answer["width"], c.width);
        EXPECT_EQ(answer["height"], c.height);
        EXPECT_EQ(answer["sourceWidth"], 1920);
        EXPECT_EQ(answer["sourceHeight"], 1080);
        EXPECT_EQ(answer["cursor"], "arrow");
        EXPECT_EQ(answer["display"], c.display);
        EXPECT_EQ(answer["displayCount"], 2);

        const DecodedImage image = decodeJpeg(imageBytes(answer));
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        // Narrower pictures are too small to probe; for the 0.7 case the scale comes back as 1344
        // / 1920 = 0.7 and the red probe reads (280, 175).
        if (c.width >= 960) {
            const double scale = c.width / 1920.0;
            EXPECT_EQ(showsGreen(image, scale), c.displayOne);
            EXPECT_EQ(showsRed(image, scale), !c.displayOne);
        }
    }
}

// Any number below 1 picks the desktop: -0.5 counts like 0. At scale 0.5 the 3840 x 1080 box gives
// 1920 x 540.
TEST_F(CaptureScreen, DisplayBelowOneCapturesTheWholeDesktop)
{
    // The bounding box of both monitors: display 1's green mark on the left, display 2's red one
    // 1920 further right.
    for (const Json& display : {Json(0), Json(-1), Json(-0.5), Json(-1e300)}) {
        SCOPED_TRACE(display.dump());
        const Json answer = host->value("captureScreen", Json{{"display", display}, {"scale", 0.5}});
        ASSERT_TRUE(answer.is_object());
        EXPECT_EQ(answer["width"], 1920);
        EXPECT_EQ(answer["height"], 540);
        EXPECT_EQ(answer["sourceWidth"], 3840);
        EXPECT_EQ(answer["sourceHeight"], 1080);
        EXPECT_EQ(answer["displayCount"], 2);
        const DecodedImage image = decodeJpeg(imageBytes(answer));
        EXPECT_TRUE(closeColour(image.at(1600 / 2, 850 / 2), kGreen));
        // The red probe's desktop x is 1920 + 400, halved to 1160, with y 125.
        EXPECT_TRUE(closeColour(image.at((1920 + 400) / 2, 250 / 2), kRed));
    }
}

TEST_F(CaptureScreen, DrawsThePointerIntoThePicture)
{
    // A blue square under the pointer makes the drawn pointer show as pixels that are not blue.
    const auto backdrop = client->addWindow(100, 100, 400, 400, 0x0000ff);
    client->warpPointer(300, 300);
    const DecodedImage image = decodeJpeg(imageBytes(host->value("captureScreen", Json{{"display", 1}})));
    int changed = 0;
    // Display 1 at full scale maps screen to picture one to one; of the 900 pixels in the 30 x 30
    // box, more than 20 far from blue (tolerance 60) count as a pointer.
    for (int y = 290; y < 320; ++y) {
        for (int x = 290; x < 320; ++x)
            changed += closeColour(image.at(x, y), 0x0000ff, 60) ? 0 : 1;
    }
    EXPECT_GT(changed, 20) << "no pointer near (300, 300)";
    // Away from the pointer the square must still be blue, showing the capture did include it.
    EXPECT_TRUE(closeColour(image.at(150, 150), 0x0000ff));
    client->removeWindow(backdrop);
}

TEST_F(CaptureScreen, CapturesInFlightAnswerEachTheirOwnCall)
{
    // Both calls are started before either is awaited.
    auto first = host->channel().handle(QStringLiteral("captureScreen"), Json{{"display", 2}, {"scale", 0.5}});
    auto second = host->channel().handle(QStringLiteral("captureScreen"), Json{{"display", 1}, {"scale", 0.5}});
    // Both tasks exist before either is run; each reply must carry its own display number and that
    // monitor's mark, not the other call's.
    const ChannelReply firstReply = run(std::move(first));
    const ChannelReply secondReply = run(std::move(second));
    ASSERT_TRUE(firstReply.value.is_object());
    ASSERT_TRUE(secondReply.value.is_object());
    EXPECT_EQ(firstReply.value["display"], 2);
    EXPECT_TRUE(showsRed(decodeJpeg(imageBytes(firstReply.value)), 0.5));
    EXPECT_EQ(secondReply.value["display"], 1);
    EXPECT_TRUE(showsGreen(decodeJpeg(imageBytes(secondReply.value)), 0.5));
}

// A separate 800 x 600 server of depth 16, so the host reads a 16-bit pixel layout. At 0.5, (100,
// 100) is screen (200, 200) in the red square and (250, 100) is screen (500, 200) in the blue one.
TEST(CaptureScreenDepth16, ConvertsOtherPixelLayouts)
{
    Xvfb xvfb(Xvfb::Options{800, 600, 16});
    XClient client(xvfb.display());
    client.addWindow(100, 100, 200, 200, 0xff0000);
    client.addWindow(400, 100, 200, 200, 0x0000ff);
    client.warpPointer(790, 590);
    HostUnderTest host(xvfb.display());
    const Json answer = host.value("captureScreen", Json{{"scale", 0.5}});
    ASSERT_TRUE(answer.is_object());
    EXPECT_EQ(answer["sourceWidth"], 800);
    const DecodedImage image = decodeJpeg(imageBytes(answer));
    EXPECT_EQ(image.width, 400);
    EXPECT_TRUE(closeColour(image.at(100, 100), 0xff0000));
    EXPECT_TRUE(closeColour(image.at(250, 100), 0x0000ff));
}

} // namespace
