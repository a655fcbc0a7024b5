// The one display order (main first, then by x, then by y) and the rectangles numbers stand for,
// from pure layouts and from real XRandR monitors that capture and input must agree on.
#include "backends/common/display_layout.h"
#include "host_on_xvfb.h"

#include <gtest/gtest.h>

using namespace lumivo;
using namespace lumivo::test;

namespace {

// given goes into orderDisplays and expected is what it must return, compared on bounds and
// primary.
struct OrderCase {
    const char* name;
    std::vector<DisplayInfo> given;
    std::vector<DisplayInfo> expected;
};

TEST(DisplayLayout, OrdersMainFirstThenByXThenByY)
{
    // left and below share x 0 and differ in y, so they exercise the tie on x; far lies right of
    // all others with a different size.
    const DisplayRect left{0, 0, 1920, 1080}, right{1920, 0, 1920, 1080}, below{0, 1080, 1920, 1080},
        far{3840, 0, 1280, 1024};
    // In the no-primary cases the output marks as primary a display the input did not: left at the
    // origin, or far, given first, although right has the smaller x.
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
        const auto ordered = host::orderDisplays(c.given);
        ASSERT_EQ(ordered.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < ordered.size(); ++i) {
            EXPECT_EQ(ordered[i].bounds, c.expected[i].bounds) << c.name << " #" << i;
            EXPECT_EQ(ordered[i].primary, c.expected[i].primary) << c.name << " #" << i;
        }
    }
}

TEST(DisplayLayout, NumbersStandForRectangles)
{
    // Their bounding box is 1920 + 1280 = 3200 wide and max(1080, 1024) = 1080 high, which every
    // number below 1 must give.
    const std::vector<DisplayInfo> ordered{{{0, 0, 1920, 1080}, true}, {{1920, 0, 1280, 1024}, false}};
    const DisplayRect screen{0, 0, 640, 480};
    // Numbers beyond the count fall back to the main display; 0 and every negative, down to
    // INT64_MIN, give the whole desktop.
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
        EXPECT_EQ(host::displayRect(ordered, c.n, screen), c.expected) << "display " << c.n;
    // With no displays the screen rectangle stands for any number.
    EXPECT_EQ(host::displayRect({}, 1, screen), screen);
    EXPECT_EQ(host::displayRect({}, 0, screen), screen);
}

// A 3840 x 2160 screen the tests cut into different monitor layouts.
class DisplayOrderOnX : public HostOnXvfb {
protected:
    // A 3840 x 2160 screen whose monitor layout each test sets with setMonitors.
    static void SetUpTestSuite() { startSuite({3840, 2160, 24}); }

    // Builds the list listDisplays must answer; rects and primary are read by the same index, so
    // they must be of equal length.
    static Json displays(const std::vector<DisplayRect>& rects, const std::vector<bool>& primary)
    {
        Json list = Json::array();
        // bool(primary[i]) turns the std::vector<bool> element proxy into a plain bool for the
        // Json.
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
        // Each case replaces the shared server's layout, so listDisplays must read the monitors
        // anew on every call.
        xvfb->setMonitors(c.monitors);
        EXPECT_EQ(host->value("listDisplays"), c.expected) << c.name;
    }
}

TEST_F(DisplayOrderOnX, CaptureAndInputNumberDisplaysAlike)
{
    // Main sits on the right, so LEFT, at screen x 0, is display 2 although it lies first on
    // screen.
    xvfb->setMonitors({{"MAIN", 1920, 0, 1920, 1080, true}, {"LEFT", 0, 0, 1920, 1080, false}});
    // A mark on the left monitor, which is display 2.
    const auto mark = client->addWindow(100, 100, 200, 200, 0xff0000);

    const Json second = host->value("captureScreen", Json{{"display", 2}});
    const DecodedImage secondImage = decodeJpeg(imageBytes(second));
    EXPECT_TRUE(closeColour(secondImage.at(200, 200), 0xff0000));
    // Display 1 starts at x 1920, so its (200, 200) is screen (2120, 200), clear of the mark at x
    // 100 to 299.
    const Json first = host->value("captureScreen", Json{{"display", 1}});
    EXPECT_FALSE(closeColour(decodeJpeg(imageBytes(first)).at(200, 200), 0xff0000));

    // Half of LEFT's 1920 x 1080 is (960, 540), and LEFT starts at the origin, so screen and
    // display coordinates agree.
    host->value("input", Json{{"kind", "move"}, {"nx", 0.5}, {"ny", 0.5}, {"display", 2}});
    EXPECT_EQ(client->pointer().x, 960);
    EXPECT_EQ(client->pointer().y, 540);
    client->removeWindow(mark);
}

// Every capture asks for the monitor list, the pointer and the pixels of the area it grabbed last in
// one go: a change of layout or of the pointer between two captures must show in the second.
TEST_F(DisplayOrderOnX, NextCaptureFollowsLayoutAndPointerChanges)
{
    // Red fills screen x 0 to 1919 and blue x 1920 to 3839, so display 1's picture shows which
    // half it covers.
    const auto red = client->addWindow(0, 0, 1920, 1080, 0xff0000);
    const auto blue = client->addWindow(1920, 0, 1920, 1080, 0x0000ff);
    const auto capture = [&] { return host->value("captureScreen", Json{{"display", 1}, {"scale", 0.5}}); };
    const auto colourAt = [&](const Json& answer, int x, int y) { return decodeJpeg(imageBytes(answer)).at(x, y); };
    // shown is read at picture (100, 100), which at scale 0.5 is (200, 200) from display 1's
    // corner.
    const struct {
        const char* name;
        std::vector<XvfbMonitor> monitors;
        int width;           // of display 1, in screen pixels
        std::uint32_t shown; // its colour away from the pointer
    } layouts[] = {
        {"main on the left", {{"MAIN", 0, 0, 1920, 1080, true}, {"RIGHT", 1920, 0, 1920, 1080, false}}, 1920, 0xff0000},
        {"same size, moved right",
         {{"MAIN", 1920, 0, 1920, 1080, true}, {"LEFT", 0, 0, 1920, 1080, false}},
         1920,
         0x0000ff},
        {"smaller, on the left", {{"SMALL", 0, 0, 1280, 1024, true}}, 1280, 0xff0000},
        {"back to the first",
         {{"MAIN", 0, 0, 1920, 1080, true}, {"RIGHT", 1920, 0, 1920, 1080, false}},
         1920,
         0xff0000},
    };
    // The last layout repeats the first, so a capture that kept the small monitor's area would
    // answer 1280 instead of 1920.
    for (const auto& layout : layouts) {
        xvfb->setMonitors(layout.monitors);
        const Json answer = capture();
        ASSERT_TRUE(answer.is_object()) << layout.name;
        EXPECT_EQ(answer["sourceWidth"], layout.width) << layout.name;
        EXPECT_TRUE(closeColour(colourAt(answer, 100, 100), layout.shown)) << layout.name;
    }

    // The pointer moves within the area captured last: drawn where it is now, gone from where it was.
    const auto pointerNear = [&](const Json& answer, int x, int y) {
        // Reads the 12 x 12 picture block from the halved screen point; more than 10 of its 144
        // pixels far from red (tolerance 60) count as the pointer.
        const DecodedImage image = decodeJpeg(imageBytes(answer));
        int changed = 0;
        for (int dy = 0; dy < 12; ++dy) {
            for (int dx = 0; dx < 12; ++dx)
                changed += closeColour(image.at(x / 2 + dx, y / 2 + dy), 0xff0000, 60) ? 0 : 1;
        }
        return changed > 10;
    };
    // The loop leaves display 1 over the red half, so the pointer shows against red.
    client->warpPointer(400, 400);
    const Json before = capture();
    EXPECT_TRUE(pointerNear(before, 400, 400));
    client->warpPointer(1200, 700);
    const Json after = capture();
    EXPECT_TRUE(pointerNear(after, 1200, 700));
    // The old place must be red again, so the drawn pointer does not come from an earlier capture.
    EXPECT_FALSE(pointerNear(after, 400, 400));
    client->removeWindow(red);
    client->removeWindow(blue);
}

} // namespace
