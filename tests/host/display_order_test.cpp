// The one display order (main first, then by x, then by y) and the rectangles numbers stand for,
// from pure layouts and from real XRandR monitors that capture and input must agree on.
#include "backends/x11/display_layout.h"
#include "host_on_xvfb.h"

#include <gtest/gtest.h>

using namespace lumivo;
using namespace lumivo::test;

namespace {

struct OrderCase {
    const char* name;
    std::vector<DisplayInfo> given;
    std::vector<DisplayInfo> expected;
};

TEST(DisplayLayout, OrdersMainFirstThenByXThenByY)
{
    const DisplayRect left{0, 0, 1920, 1080}, right{1920, 0, 1920, 1080}, below{0, 1080, 1920, 1080},
        far{3840, 0, 1280, 1024};
    const std::vector<OrderCase> cases{
        {"secondary left of main", {{right, true}, {left, false}}, {{right, true}, {left, false}}},
        {"equal x: upper first",
         {{far, true}, {below, false}, {left, false}},
         {{far, true}, {left, false}, {below, false}}},
        {"main given last", {{far, false}, {left, false}, {right, true}}, {{right, true}, {left, false}, {far, false}}},
        {"no primary: the one at the origin is main", {{right, false}, {left, false}}, {{left, true}, {right, false}}},
        {"no primary, none at the origin: the first given is main",
         {{far, false}, {right, false}},
         {{far, true}, {right, false}}},
    };
    for (const auto& c : cases) {
        const auto ordered = host::x11::orderDisplays(c.given);
        ASSERT_EQ(ordered.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < ordered.size(); ++i) {
            EXPECT_EQ(ordered[i].bounds, c.expected[i].bounds) << c.name << " #" << i;
            EXPECT_EQ(ordered[i].primary, c.expected[i].primary) << c.name << " #" << i;
        }
    }
}

TEST(DisplayLayout, NumbersStandForRectangles)
{
    const std::vector<DisplayInfo> ordered{{{0, 0, 1920, 1080}, true}, {{1920, 0, 1280, 1024}, false}};
    const DisplayRect screen{0, 0, 640, 480};
    const struct {
        std::int64_t n;
        DisplayRect expected;
    } cases[] = {
        {1, {0, 0, 1920, 1080}},         {2, {1920, 0, 1280, 1024}},
        {3, {0, 0, 1920, 1080}},                                  // beyond the count: the main display
        {INT64_MAX, {0, 0, 1920, 1080}}, {0, {0, 0, 3200, 1080}}, // the whole desktop
        {-7, {0, 0, 3200, 1080}},        {INT64_MIN, {0, 0, 3200, 1080}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::x11::displayRect(ordered, c.n, screen), c.expected) << "display " << c.n;
    EXPECT_EQ(host::x11::displayRect({}, 1, screen), screen);
    EXPECT_EQ(host::x11::displayRect({}, 0, screen), screen);
}

// A 3840 x 2160 screen the tests cut into different monitor layouts.
class DisplayOrderOnX : public HostOnXvfb {
protected:
    static void SetUpTestSuite() { startSuite({3840, 2160, 24}); }

    static Json displays(const std::vector<DisplayRect>& rects, const std::vector<bool>& primary)
    {
        Json list = Json::array();
        for (std::size_t i = 0; i < rects.size(); ++i)
            list.push_back(Json{{"x", rects[i].x},
                                {"y", rects[i].y},
                                {"w", rects[i].w},
                                {"h", rects[i].h},
                                {"primary", bool(primary[i])}});
        return list;
    }
};

TEST_F(DisplayOrderOnX, ListsMonitorsInChannelOrder)
{
    const struct {
        const char* name;
        std::vector<XvfbMonitor> monitors;
        Json expected;
    } cases[] = {
        {"secondary left of main is still 2",
         {{"MAIN", 1920, 0, 1920, 1080, true}, {"LEFT", 0, 0, 1920, 1080, false}},
         displays({{1920, 0, 1920, 1080}, {0, 0, 1920, 1080}}, {true, false})},
        {"equal x: the upper one first",
         {{"MAIN", 1920, 0, 1920, 1080, true},
          {"LOWER", 0, 1080, 1920, 1080, false},
          {"UPPER", 0, 0, 1920, 1080, false}},
         displays({{1920, 0, 1920, 1080}, {0, 0, 1920, 1080}, {0, 1080, 1920, 1080}}, {true, false, false})},
        {"none marked primary: the one at the origin is main",
         {{"B", 1920, 0, 1280, 1024, false}, {"A", 0, 0, 1920, 1080, false}},
         displays({{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}}, {true, false})},
    };
    for (const auto& c : cases) {
        xvfb->setMonitors(c.monitors);
        EXPECT_EQ(host->value("listDisplays"), c.expected) << c.name;
    }
}

TEST_F(DisplayOrderOnX, CaptureAndInputNumberDisplaysAlike)
{
    xvfb->setMonitors({{"MAIN", 1920, 0, 1920, 1080, true}, {"LEFT", 0, 0, 1920, 1080, false}});
    // A mark on the left monitor, which is display 2.
    const auto mark = client->addWindow(100, 100, 200, 200, 0xff0000);

    const Json second = host->value("captureScreen", Json{{"display", 2}});
    const DecodedImage secondImage = decodeJpeg(imageBytes(second));
    EXPECT_TRUE(closeColour(secondImage.at(200, 200), 0xff0000));
    const Json first = host->value("captureScreen", Json{{"display", 1}});
    EXPECT_FALSE(closeColour(decodeJpeg(imageBytes(first)).at(200, 200), 0xff0000));

    host->value("input", Json{{"kind", "move"}, {"nx", 0.5}, {"ny", 0.5}, {"display", 2}});
    EXPECT_EQ(client->pointer().x, 960);
    EXPECT_EQ(client->pointer().y, 540);
    client->removeWindow(mark);
}

} // namespace
