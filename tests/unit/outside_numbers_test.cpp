// Numbers from outside (the host's answers, a media request) that become ints: huge, negative and
// fractional values must land in range or be refused, never wrap.
#include "base/json.h"
#include "channel/host_calls.h"
#include "scripted_host.h"
#include "test_support.h"
#include "webrtc/gst/screen_request.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>

using namespace lumivo;
using webrtc::gst::DesktopRect;

TEST(OutsideNumbers, RoundedWithin)
{
    struct Case {
        double value;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {1920, 1920},
        {1919.5, 1920},
        {-0.4, 0},
        {-1, std::nullopt},
        {2147483647.0, INT_MAX},
        {2147483647.6, std::nullopt},
        {1e300, std::nullopt},
        {-1e300, std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(roundedWithin(c.value, 0, INT_MAX), c.expected) << c.value;
}

// Each answer is the scripted host's reply to captureScreen. Per the expectations, a fractional
// width is rounded (640.6 → 641). A width or sourceWidth that is out of int range, negative or a
// string becomes 0. A display or displayCount that is missing, out of range, fractional or a
// string falls back to 1.
TEST(OutsideNumbers, HostPictureSizesAndDisplayNumbers)
{
    struct Case {
        const char* answer; // members beside the picture's bytes
        int width, sourceWidth, display, displayCount;
    };
    const Case cases[] = {
        {R"({"width": 640, "sourceWidth": 1280, "display": 2, "displayCount": 3})", 640, 1280, 2, 3},
        {R"({"width": 640.6, "sourceWidth": 1280.0})", 641, 1280, 1, 1},
        {R"({"width": 1e300, "sourceWidth": -1e300, "display": 4294967297, "displayCount": -4294967295})", 0, 0, 1, 1},
        {R"({"width": 2147483648, "sourceWidth": -1, "display": 18446744073709551615, "displayCount": 2.5})", 0, 0, 1,
         1},
        {R"({"width": "640", "display": "2"})", 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        test::ScriptedHost host;
        Json answer = Json::parse(c.answer);
        // The same picture bytes go into every answer, so only the number members differ from case
        // to case.
        answer["data"] = Json::binary({0xff, 0xd8, 0xff, 0xd9});
        host.on(QStringLiteral("captureScreen"), answer);
        SystemChannel channel;
        // The channel forwards host calls to the scripted host, so HostCalls' captureScreen is
        // answered by the reply registered with on.
        channel.setHostHandler(&host);
        const std::optional<HostPicture> picture = test::run(HostCalls(channel).captureScreen(1, 0.5));
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(picture->width, c.width);
        EXPECT_EQ(picture->sourceWidth, c.sourceWidth);
        EXPECT_EQ(picture->display, c.display);
        EXPECT_EQ(picture->displayCount, c.displayCount);
    }
}

// Per the cases, frameRate is read either under mandatory or at the top level, and 24.4 becomes
// 24. A numeric string is taken only under mandatory: "20" there gives 20, while a top-level "30"
// gives the default. Rates above the maximum (61, 1e300) are capped at kMaxFrameRate. -1e300,
// "nan" and a non-object all give kDefaultFrameRate.
TEST(OutsideNumbers, RequestedFrameRate)
{
    struct Case {
        const char* video;
        int expected;
    };
    const Case cases[] = {
        {R"({"mandatory": {"frameRate": 15}})", 15},
        {R"({"frameRate": 24.4})", 24},
        {R"({"mandatory": {"frameRate": "20"}})", 20},
        {R"({"mandatory": {"frameRate": 1e300}})", webrtc::gst::kMaxFrameRate},
        {R"({"frameRate": 61})", webrtc::gst::kMaxFrameRate},
        {R"({"mandatory": {"frameRate": -1e300}})", webrtc::gst::kDefaultFrameRate},
        {R"({"mandatory": {"frameRate": "nan"}})", webrtc::gst::kDefaultFrameRate},
        {R"({"frameRate": "30"})", webrtc::gst::kDefaultFrameRate},
        {"true", webrtc::gst::kDefaultFrameRate},
    };
    for (const Case& c : cases)
        EXPECT_EQ(webrtc::gst::requestedFrameRate(Json::parse(c.video)), c.expected) << c.video;
}

// Of the eight entries, three survive. Coordinates are rounded (1920.4 → 1920, 1024.5 → 1025),
// numeric strings are accepted ("-200", "600"), and a missing x or y counts as 0. An entry is
// skipped when any number falls outside int (1e300, -2147483649, 4294967296), when its height is
// 0, or when the entry is not an object.
TEST(OutsideNumbers, DisplayRectsSkipEntriesBeyondTheDesktop)
{
    const Json list = Json::parse(R"([
        {"x": 0, "y": 0, "w": 1920, "h": 1080},
        {"x": 1920.4, "y": "-200", "w": 1280, "h": 1024.5},
        {"x": 1e300, "y": 0, "w": 1920, "h": 1080},
        {"x": 0, "y": -2147483649, "w": 1920, "h": 1080},
        {"x": 0, "y": 0, "w": 4294967296, "h": 1080},
        {"x": 0, "y": 0, "w": 1920, "h": 0},
        {"w": 800, "h": "600"},
        "not a display"
    ])");
    const std::vector<DesktopRect> rects = webrtc::gst::displayRects(list);
    ASSERT_EQ(rects.size(), 3u);
    const DesktopRect expected[] = {{0, 0, 1920, 1080}, {1920, -200, 1280, 1025}, {0, 0, 800, 600}};
    for (size_t i = 0; i < rects.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rects[i].x, expected[i].x);
        EXPECT_EQ(rects[i].y, expected[i].y);
        EXPECT_EQ(rects[i].width, expected[i].width);
        EXPECT_EQ(rects[i].height, expected[i].height);
    }
    // An object instead of an array yields no rects.
    EXPECT_TRUE(webrtc::gst::displayRects(Json::object()).empty());
}
