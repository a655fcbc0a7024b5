// The input method for real: XTest events on two monitors side by side, observed by a window
// covering the whole desktop and by the pointer position the server reports.
#include "host_on_xvfb.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace lumivo;
using namespace lumivo::test;

namespace {

// Keysyms as the test window sees them.
constexpr unsigned long kKeyA = 0x61, kKeyB = 'B', kKeyT = 'T', kKeyV = 'v';
constexpr unsigned long kReturn = 0xff0d, kF5 = 0xffc2, kShiftL = 0xffe1, kControlL = 0xffe3, kSuperL = 0xffeb;
constexpr unsigned long kHangulGa = 0x0100ac00;     // 가
constexpr unsigned long kGrinningFace = 0x0101f600; // beyond U+FFFF

// The suite's desktop is 3840 by 1080 split into two side-by-side displays; the expected positions
// below assume display 1 spans x 0 to 1919 and display 2 spans x 1920 to 3839.
class InputEvents : public HostOnXvfb {
protected:
    static void SetUpTestSuite()
    {
        // One server and one host serve the whole suite, and the single window covering the full
        // desktop receives every key, button and motion event the tests inspect.
        startSuite({3840, 1080, 24}, Xvfb::sideBySide(),
                   [](XClient& x) { x.addWindow(0, 0, 3840, 1080, 0x404040, true); });
    }
    // Each test starts with the pointer at (500, 500) and an empty event queue, so nothing left by
    // an earlier test is counted.
    void SetUp() override
    {
        // Keys go to the window under the pointer on a bare server.
        client->warpPointer(500, 500);
        // Draining here discards the motion caused by the warp and anything the previous test left
        // behind.
        client->takeEvents();
    }

    // Goes through value, so a reply marked not implemented throws instead of passing as an
    // answer.
    static Json input(Json event) { return host->value("input", event); }

    // Drains the whole queue, not only key events, so motion and button events queued before the
    // call are lost too.
    static std::vector<SeenEvent> keyEvents()
    {
        std::vector<SeenEvent> keys;
        for (const SeenEvent& e : client->takeEvents()) {
            if (e.kind == SeenKind::KeyDown || e.kind == SeenKind::KeyUp)
                keys.push_back(e);
        }
        return keys;
    }

    // Reduces key events to kind and keysym pairs, the form the case tables compare against; the
    // modifier state is dropped.
    static std::vector<std::pair<SeenKind, unsigned long>> keySequence()
    {
        std::vector<std::pair<SeenKind, unsigned long>> sequence;
        for (const SeenEvent& e : keyEvents())
            sequence.emplace_back(e.kind, e.keysym);
        return sequence;
    }

    // Like keyEvents, this drains every queued event and keeps only the presses, in the order the
    // server delivered them.
    static std::vector<unsigned> buttonPresses()
    {
        std::vector<unsigned> presses;
        for (const SeenEvent& e : client->takeEvents()) {
            if (e.kind == SeenKind::ButtonDown)
                presses.push_back(e.button);
        }
        return presses;
    }
};

TEST_F(InputEvents, MapsPositionsOntoDisplaysAndClampsAtTheEdges)
{
    // Worked numbers: display 2 starts at x 1920, so nx 0.5 there gives 1920 + 0.5 × 1920 = 2880;
    // a 2560 × 1440 picture maps x 1280 to 1280 × 1920 / 2560 = 960; scale 0.5 turns 100 into 100
    // / 0.5 = 200; display 0 or a negative display uses the full 3840 width, so nx 0.75 gives
    // 2880.
    const struct {
        const char* name;
        Json event;
        int x, y;
    } cases[] = {
        {"centre of display 2", {{"nx", 0.5}, {"ny", 0.5}, {"display", 2}}, 2880, 540},
        {"long normalised names", {{"normalizedX", 0.25}, {"normalizedY", 0.5}}, 480, 540},
        {"normalised texts", {{"nx", "0.25"}, {"ny", "+0.5"}}, 480, 540},
        {"nx 1 is the last column", {{"nx", 1.0}, {"ny", 1.0}, {"display", 2}}, 3839, 1079},
        {"picture of twice the size",
         {{"x", 1280}, {"y", 720}, {"sourceWidth", 2560}, {"sourceHeight", 1440}},
         960,
         540},
        {"image and view sizes, on display 2",
         {{"x", 1280}, {"y", 720}, {"imageWidth", 2560}, {"viewHeight", 1440}, {"display", 2}},
         2880,
         540},
        {"first size above 0 counts",
         {{"x", 100}, {"y", 50}, {"sourceWidth", 0}, {"imageWidth", 200}, {"sourceHeight", -5}, {"viewHeight", 100}},
         960,
         540},
        {"picture taken at half scale", {{"x", 100}, {"y", 100}, {"scale", 0.5}}, 200, 200},
        {"scale of 1 or more is ignored", {{"x", 100}, {"y", 100}, {"scale", 2}}, 100, 100},
        {"left of the display", {{"x", -5}, {"y", -5}, {"display", 2}}, 1920, 0},
        {"far beyond the display", {{"x", 99999}, {"y", 99999}}, 1919, 1079},
        {"display beyond the count is display 1", {{"nx", 0.5}, {"ny", 0.5}, {"display", 5}}, 960, 540},
        {"display 0 is the whole desktop", {{"nx", 0.5}, {"ny", 0.5}, {"display", 0}}, 1920, 540},
        {"negative display is the whole desktop", {{"nx", 0.75}, {"ny", 0}, {"display", -3}}, 2880, 0},
        {"display as text", {{"nx", 0.5}, {"ny", 0.5}, {"display", "2"}}, 2880, 540},
        {"nx present but no number: the position counts",
         {{"nx", "abc"}, {"normalizedX", 0.5}, {"x", 10}, {"y", 20}},
         10,
         20},
        {"white space makes no number", {{"x", " 30"}, {"y", "40 "}}, 0, 0},
        {"numbers in texts", {{"x", "1e2"}, {"y", "50"}}, 100, 50},
        {"nothing given", Json::object(), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json event = c.event;
        event["kind"] = "move";
        const Json answer = input(event);
        // The answer echoes the kind and reports the final point as doubles, so the expected
        // integers are converted before the JSON comparison.
        EXPECT_EQ(answer, (Json{{"ok", true}, {"kind", "move"}, {"point", {{"x", double(c.x)}, {"y", double(c.y)}}}}));
        // The server's own pointer position confirms that the reported point is where the pointer
        // actually went.
        EXPECT_EQ(client->pointer().x, c.x);
        EXPECT_EQ(client->pointer().y, c.y);
    }
}

TEST_F(InputEvents, ClicksPressAndReleaseTheButtonAtThePoint)
{
    const struct {
        const char* name;
        Json event;
        std::vector<unsigned> presses;
    } cases[] = {
        {"click", {{"kind", "click"}}, {1}},
        {"right click", {{"kind", "click"}, {"button", "right"}}, {3}},
        {"button names are exact", {{"kind", "click"}, {"button", "Right"}}, {1}},
        {"double click", {{"kind", "doubleclick"}, {"button", "right"}}, {3, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json event = c.event;
        // update adds or overwrites the position keys, so every case clicks at the centre of
        // display 2, (2880, 540).
        event.update(Json{{"nx", 0.5}, {"ny", 0.5}, {"display", 2}});
        EXPECT_EQ(input(event)["ok"], true);
        const auto events = client->takeEvents();
        std::vector<unsigned> presses;
        int releases = 0;
        for (const SeenEvent& e : events) {
            if (e.kind == SeenKind::ButtonDown) {
                presses.push_back(e.button);
                EXPECT_EQ(e.x, 2880);
                EXPECT_EQ(e.y, 540);
            }
            releases += e.kind == SeenKind::ButtonUp ? 1 : 0;
        }
        EXPECT_EQ(presses, c.presses);
        EXPECT_EQ(releases, static_cast<int>(c.presses.size()));
        // The pointer mask is checked as well as the release count, because the count covers
        // releases of any button.
        EXPECT_EQ(client->pointer().mask & (kButton1Mask | kButton3Mask), 0u) << "a button is still held";
    }
}

TEST_F(InputEvents, MouseDownMoveMouseUpIsADrag)
{
    const struct {
        const char* button;
        unsigned number;
        unsigned mask;
        const char* upButton; // what the mouseup names
    } cases[] = {
        {"left", 1, kButton1Mask, "left"},
        {"right", 3, kButton3Mask, "right"},
        {"right", 3, kButton3Mask, "left"}, // a mouseup for the other button still ends the drag
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " released as " + c.upButton);
        // The sequence is: press at (100, 100), move with the button held, release at (400, 300),
        // then move once more; the last move must show no button held.
        input({{"kind", "mousedown"}, {"x", 100}, {"y", 100}, {"button", c.button}});
        input({{"kind", "move"}, {"x", 400}, {"y", 300}});
        input({{"kind", "mouseup"}, {"x", 400}, {"y", 300}, {"button", c.upButton}});
        input({{"kind", "move"}, {"x", 600}, {"y", 600}});

        const auto events = client->takeEvents();
        std::vector<SeenEvent> down, drag, up, after;
        // Events are sorted by role: only the release of the pressed button counts, and motions
        // are told apart by their x of 400 or 600.
        for (const SeenEvent& e : events) {
            if (e.kind == SeenKind::ButtonDown)
                down.push_back(e);
            else if (e.kind == SeenKind::ButtonUp && e.button == c.number)
                up.push_back(e);
            else if (e.kind == SeenKind::Motion && e.x == 400)
                drag.push_back(e);
            else if (e.kind == SeenKind::Motion && e.x == 600)
                after.push_back(e);
        }
        ASSERT_EQ(down.size(), 1u);
        EXPECT_EQ(down[0].button, c.number);
        EXPECT_EQ(down[0].x, 100);
        ASSERT_FALSE(drag.empty());
        // The first motion at x 400 must carry the pressed button's mask in its state, which is
        // what makes the move a drag.
        EXPECT_NE(drag[0].state & c.mask, 0u) << "the move is no drag";
        ASSERT_EQ(up.size(), 1u);
        EXPECT_EQ(up[0].x, 400);
        EXPECT_EQ(up[0].y, 300);
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(after[0].state & (kButton1Mask | kButton3Mask), 0u) << "still dragging after mouseup";
    }
}

TEST_F(InputEvents, ScrollTurnsTheWheelWhereThePointerIs)
{
    const struct {
        Json dy;
        std::vector<unsigned> presses;
    } cases[] = {
        {120, {4, 4, 4}}, // positive scrolls up, a notch per 40 pixels
        {-40, {5}},
        {1, {4}},     // any delta turns at least one notch
        {-59.9, {5}}, // truncated to -59 first
        {0, {}},
        {Json(), {}},
        {"-80", {5, 5}},
        {1e12, std::vector<unsigned>(50, 4)}, // capped
        {-1e300, std::vector<unsigned>(50, 5)},
    };
    // Each notch is 40 pixels: 120 gives three presses of button 4, the text -80 gives two of
    // button 5, and -59 after truncation still gives one; huge magnitudes stop at 50 presses.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dy.dump());
        // With no display given, nx and ny 0.9 land on display 1: 0.9 × 1920 = 1728 and 0.9 × 1080
        // = 972. Even so, the pointer must end at the (500, 500) set in SetUp.
        const Json answer = input({{"kind", "scroll"}, {"dy", c.dy}, {"nx", 0.9}, {"ny", 0.9}});
        EXPECT_EQ(answer["ok"], true);
        EXPECT_EQ(answer["point"], (Json{{"x", 1728.0}, {"y", 972.0}}));
        EXPECT_EQ(buttonPresses(), c.presses);
        EXPECT_EQ(client->pointer().x, 500) << "scrolling moved the pointer";
    }
}

TEST_F(InputEvents, KeysAndHotkeysPressInOrder)
{
    using S = std::vector<std::pair<SeenKind, unsigned long>>;
    const auto down = SeenKind::KeyDown;
    const auto up = SeenKind::KeyUp;
    const struct {
        const char* name;
        Json event;
        S sequence;
    } cases[] = {
        {"F5", {{"kind", "key"}, {"key", "F5"}}, {{down, kF5}, {up, kF5}}},
        {"enter", {{"kind", "key"}, {"key", "enter"}}, {{down, kReturn}, {up, kReturn}}},
        {"a digit has no key", {{"kind", "key"}, {"key", "1"}}, {}},
        {"a key that is no text", {{"kind", "key"}, {"key", 5}}, {}},
        {"shift ctrl t",
         {{"kind", "hotkey"}, {"keys", {"shift", "ctrl", "t"}}},
         {{down, kShiftL}, {down, kControlL}, {down, kKeyT}, {up, kKeyT}, {up, kControlL}, {up, kShiftL}}},
        {"Cmd V",
         {{"kind", "hotkey"}, {"keys", {"Cmd", "V"}}},
         {{down, kSuperL}, {down, kKeyV}, {up, kKeyV}, {up, kSuperL}}},
        {"one key for ctrl and control",
         {{"kind", "hotkey"}, {"keys", {"ctrl", "control", "t"}}},
         {{down, kControlL}, {down, 't'}, {up, 't'}, {up, kControlL}}},
        {"names without a key are skipped",
         {{"kind", "hotkey"}, {"keys", {"ctrl", "1", " "}}},
         {{down, kControlL}, {up, kControlL}}},
        {"a list with a non-name is empty", {{"kind", "hotkey"}, {"keys", {"ctrl", 5}}}, {}},
        {"keys that are no list", {{"kind", "hotkey"}, {"keys", "ctrl"}}, {}},
    };
    // keySequence drains the queue on each round, so each case sees only the events its own input
    // produced.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(input(c.event)["ok"], true);
        EXPECT_EQ(keySequence(), c.sequence);
    }

    // This is repeated outside the table to check the modifier state: the third event, the press
    // of t, must already carry both the shift and control masks.
    input({{"kind", "hotkey"}, {"keys", {"shift", "ctrl", "t"}}});
    const auto events = keyEvents();
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[2].state & (kShiftMask | kControlMask), kShiftMask | kControlMask) << "t without its modifiers";
    // Lowercase cmd reaches the same Super key as Cmd in the table; the second event, the press of
    // v, must carry the Super mask.
    input({{"kind", "hotkey"}, {"keys", {"cmd", "v"}}});
    const auto super = keyEvents();
    ASSERT_EQ(super.size(), 4u);
    EXPECT_NE(super[1].state & kSuperMask, 0u);
}

TEST_F(InputEvents, TypesTextCharacterByCharacter)
{
    // Shift presses are left out of the typed list, so B counts as one keysym however the host
    // produces the capital.
    EXPECT_EQ(input({{"kind", "type"}, {"text", "aB가😀\n"}})["ok"], true);
    std::vector<unsigned long> typed;
    int hangulPresses = 0;
    int hangulReleases = 0;
    for (const SeenEvent& e : keyEvents()) {
        if (e.kind == SeenKind::KeyDown && e.keysym != kShiftL)
            typed.push_back(e.keysym);
        // Counting both directions for the Hangul keysym checks that its key is pressed and
        // released exactly once.
        if (e.keysym == kHangulGa)
            (e.kind == SeenKind::KeyDown ? hangulPresses : hangulReleases) += 1;
    }
    EXPECT_EQ(typed, (std::vector<unsigned long>{kKeyA, kKeyB, kHangulGa, kGrinningFace, kReturn}));
    EXPECT_EQ(hangulPresses, 1);
    EXPECT_EQ(hangulReleases, 1);

    // An empty text and a value that is not text both succeed while sending no key events.
    EXPECT_EQ(input({{"kind", "type"}, {"text", ""}})["ok"], true);
    EXPECT_EQ(input({{"kind", "type"}, {"text", 42}})["ok"], true);
    EXPECT_TRUE(keyEvents().empty());
}

TEST_F(InputEvents, TypesMoreCharactersThanThereAreSpareKeys)
{
    // Four hundred different syllables: far more than the keyboard map has empty keycodes.
    std::string text;
    // Writes each code point from U+AC00 to U+AC00 + 399 as three UTF-8 bytes; that form covers
    // U+0800 to U+FFFF, and all 400 lie in that range.
    for (char32_t c = 0xac00; c < 0xac00 + 400; ++c) {
        text += static_cast<char>(0xe0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        text += static_cast<char>(0x80 | (c & 0x3f));
    }
    EXPECT_EQ(input({{"kind", "type"}, {"text", text}})["ok"], true);
    int presses = 0;
    for (const SeenEvent& e : keyEvents())
        presses += e.kind == SeenKind::KeyDown ? 1 : 0;
    // Each of the 400 characters must still produce exactly one press, even though the spare
    // keycodes run out part way through.
    EXPECT_EQ(presses, 400);
}

TEST_F(InputEvents, UnknownKindsAreRefused)
{
    const struct {
        Json kind;
        const char* error;
    } cases[] = {
        {"Move", "unknown input event: Move"}, {"drag", "unknown input event: drag"}, {"", "unknown input event: "},
        {5, "unknown input event: "},          {Json(), "unknown input event: "},
    };
    for (const auto& c : cases) {
        Json event{{"x", 10}};
        if (!c.kind.is_null())
            event["kind"] = c.kind;
        EXPECT_EQ(input(event), (Json{{"ok", false}, {"error", c.error}})) << c.kind.dump();
    }
    // None of the refused events reaches the server, not even the move to x 10.
    EXPECT_TRUE(client->takeEvents().empty());
}

TEST_F(InputEvents, AnythingButAMapIsNotImplemented)
{
    // call is used here because value would throw on a not-implemented reply; null, string, array
    // and number arguments all get that reply rather than an error answer.
    for (const Json& argument : {Json(), Json("move"), Json::array({"kind", "move"}), Json(3)})
        EXPECT_FALSE(host->call("input", argument).implemented) << argument.dump();
}

TEST_F(InputEvents, BadValuesNeverBreakTheHost)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Json events[] = {
        {{"kind", "move"}, {"x", nan}, {"y", inf}},
        {{"kind", "move"}, {"nx", inf}, {"ny", -inf}},
        {{"kind", "move"}, {"x", 1e308}, {"y", -1e308}, {"sourceWidth", 1e-300}, {"sourceHeight", 1e-300}},
        {{"kind", "move"}, {"x", 5}, {"scale", nan}, {"sourceWidth", nan}},
        {{"kind", "click"}, {"display", nan}},
        {{"kind", "click"}, {"display", 1e300}},
        {{"kind", "click"}, {"display", -1e300}},
        {{"kind", "click"}, {"display", "inf"}},
        {{"kind", "click"}, {"display", std::numeric_limits<std::uint64_t>::max()}},
        {{"kind", "mousedown"}, {"button", Json::object()}},
        {{"kind", "mouseup"}, {"button", nullptr}},
        {{"kind", "scroll"}, {"dy", nan}},
        {{"kind", "scroll"}, {"dy", "1e999"}},
        {{"kind", "key"}, {"key", Json::array()}},
        {{"kind", "key"}, {"key", std::string(100000, 'x')}},
        {{"kind", "hotkey"}, {"keys", Json::array({Json::array(), nullptr})}},
        {{"kind", "type"}, {"text", "\xff\xfe\xc0\x80\xed\xa0\x80\xf4\x90\x80\x80"}}, // malformed UTF-8
        {{"kind", "type"}, {"text", std::string("\0\x01\x7f", 3)}},
        {{"kind", "move"}, {"x", Json::object({{"x", 1}})}, {"display", Json::array({2})}},
    };
    for (const Json& event : events) {
        const Json answer = input(event);
        // dump uses the replace handler because the malformed UTF-8 event would make a strict dump
        // throw and hide the real failure.
        ASSERT_TRUE(answer.is_object()) << event.dump(-1, ' ', false, Json::error_handler_t::replace);
        ASSERT_EQ(answer["ok"], true) << answer.dump();
        const double x = answer["point"]["x"].get<double>();
        const double y = answer["point"]["y"].get<double>();
        // Every answer, even for NaN, infinite or huge values, must report a point inside the 3840
        // × 1080 desktop.
        EXPECT_TRUE(x >= 0 && x < 3840 && y >= 0 && y < 1080) << x << ", " << y;
    }
    // Drains the events of the bad inputs so that the checks after it see only the recovery.
    client->takeEvents();
    // Still working afterwards, with no button left held.
    input({{"kind", "mouseup"}});
    input({{"kind", "move"}, {"nx", 0.5}, {"ny", 0.5}, {"display", 2}});
    EXPECT_EQ(client->pointer().x, 2880);
    EXPECT_EQ(client->pointer().mask & (kButton1Mask | kButton3Mask), 0u);
}

// Uses its own single-monitor server and a host scoped to a block, so the host can be destroyed
// mid-test while a separate client queries the keyboard map.
TEST(InputKeyboardMap, BorrowedKeysAreGivenBack)
{
    Xvfb xvfb;
    XClient client(xvfb.display());
    client.addWindow(0, 0, 1920, 1080, 0x404040, true);
    client.warpPointer(500, 500);
    {
        HostUnderTest host(xvfb.display());
        host.value("input", {{"kind", "type"}, {"text", "가"}});
        EXPECT_NE(client.keycodeOf(kHangulGa), 0u) << "typed without a key carrying the keysym";
    }
    // Once the host is destroyed at the end of the block, no keycode may carry the keysym any
    // more.
    EXPECT_EQ(client.keycodeOf(kHangulGa), 0u) << "the borrowed key still carries the keysym";
}

} // namespace
