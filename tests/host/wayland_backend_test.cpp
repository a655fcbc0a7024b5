// The host's Wayland backend against a real compositor: headless sway with two outputs, the main
// one (the first announced) right of the other, and the test client filling the main output with
// four known colours and logging the input it receives.
#include "backends/wayland/wayland_host.h"
#include "base/host_backend_info.h"
#include "host_backend.h"
#include "host_channel.h"
#include "qt_platform.h"
#include "remote/system_clipboard.h"
#include "sway_session.h"
#include "test_support.h"
#include "x_client.h"

#include <condition_variable>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

namespace lumivo::test {
namespace {

using host::wayland::WaylandHost;

constexpr int kMainWidth = 640, kMainHeight = 480;
constexpr int kSideWidth = 320, kSideHeight = 240;

class WaylandBackend : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Two outputs are given as {x, y, width, height}: the main one at x 320, 640x480, and the
        // side one at the origin, 320x240, so the whole layout is 960 wide and 480 high.
        s_session = new SwaySession({{kSideWidth, 0, kMainWidth, kMainHeight}, {0, 0, kSideWidth, kSideHeight}});
        // The size returned is the client's surface size, which the still-picture test requires to
        // equal the main output so that its quadrant samples fall on the client's colours.
        s_clientSize = s_session->startClient();
        // open yields either a host or null, with a text in both cases; the text is kept even on
        // success because the listing test expects it to mention the clipboard.
        WaylandHost::Opened opened = WaylandHost::open(s_session->socketPath());
        s_why = new std::string(opened.why);
        // Ownership leaves the unique_ptr for a static that TearDownTestSuite deletes, so one
        // connection serves every test in the suite.
        s_host = opened.host.release();
        // Methods are registered only when a host exists; SetUp then fails each test with open's
        // text instead of calling into a null host.
        if (s_host)
            s_host->registerMethods(*(s_channel = new host::HostChannel));
        // Keys and clicks reach the client only once it holds the seat's new keyboard and pointer.
        if (s_host)
            s_inputReady = !s_session->nextLine(QStringLiteral("input")).isEmpty();
    }
    // The host is deleted before the channel its methods were registered on and before the session
    // that runs its compositor.
    static void TearDownTestSuite()
    {
        delete s_host;
        delete s_channel;
        delete s_session;
        delete s_why;
        s_host = nullptr;
    }
    void SetUp() override
    {
        // A failed ASSERT in SetUp stops the test body, so no test below needs to check s_host
        // again.
        ASSERT_NE(s_host, nullptr) << *s_why;
        ASSERT_TRUE(s_inputReady) << "the test client never got the seat's pointer and keyboard";
        s_session->linesSoFar(QString()); // what earlier tests left unread
    }

    // Runs the channel handler to completion and throws when the method is missing; the reply's
    // value is returned as is, so errors reported inside it reach the caller as ordinary JSON.
    static Json value(const QString& method, const Json& argument = Json())
    {
        ChannelReply reply = run(s_channel->handle(method, argument));
        if (!reply.implemented)
            throw std::runtime_error(method.toStdString() + " is not implemented");
        return reply.value;
    }
    // The text the client reports typed, in order, until `expected` is complete or time runs out.
    static QString typedText(const QString& expected)
    {
        // Characters may arrive over several "text " lines; they are joined until the expected
        // length (in UTF-16 units) is reached or nextLine times out with an empty line.
        QString typed;
        while (typed.size() < expected.size()) {
            const QString line = s_session->nextLine(QStringLiteral("text "));
            if (line.isEmpty())
                break;
            // mid(5) drops the five characters of the "text " prefix.
            typed += line.mid(5);
        }
        return typed;
    }

    // All fields are static and shared by every test, so pointer position, keyboard focus and the
    // client's flip state carry over from one test to the next.
    static inline SwaySession* s_session = nullptr;
    static inline std::pair<int, int> s_clientSize;
    static inline WaylandHost* s_host = nullptr;
    // Set only when the client reported "input" after the host connected.
    static inline bool s_inputReady = false;
    static inline host::HostChannel* s_channel = nullptr;
    // Held by pointer so it can be built in SetUpTestSuite and freed in TearDownTestSuite with the
    // other shared objects.
    static inline std::string* s_why = nullptr;
};

TEST_F(WaylandBackend, ListsTheFirstOutputFirstThenTheOthersByPosition)
{
    // The second output lies left of the first, yet the compositor's first output stays number 1.
    EXPECT_EQ(value(QStringLiteral("listDisplays")),
              Json::parse(R"([{"x": 320.0, "y": 0.0, "w": 640.0, "h": 480.0, "primary": true},
                              {"x": 0.0, "y": 0.0, "w": 320.0, "h": 240.0, "primary": false}])"));
    // Even when the host opens, its reason text must mention the clipboard.
    EXPECT_NE(s_why->find("clipboard"), std::string::npos) << *s_why;
    // On this backend, accessibility and screen recording are reported as granted without any
    // prompt.
    EXPECT_EQ(value(QStringLiteral("accessibilityStatus")), (Json{{"trusted", true}}));
    EXPECT_EQ(value(QStringLiteral("screenRecordingStatus")), (Json{{"granted", true}}));
}

TEST_F(WaylandBackend, StillPictureShowsTheClientsColoursAtTheRequestedScale)
{
    ASSERT_EQ(s_clientSize, std::make_pair(kMainWidth, kMainHeight));
    // request is what captureScreen gets; width and height are the JPEG's size; sourceWidth and
    // sourceHeight are the output's size; display is the number the answer reports.
    struct Case {
        Json request;
        int width, height, sourceWidth, sourceHeight;
        std::int64_t display;
    };
    // Display 3 is beyond the two outputs: the picture is of the first output, yet the answer
    // still reports display 3.
    const Case cases[] = {
        {Json::object(), kMainWidth, kMainHeight, kMainWidth, kMainHeight, 1},
        {Json{{"display", 1}, {"scale", 0.5}}, kMainWidth / 2, kMainHeight / 2, kMainWidth, kMainHeight, 1},
        {Json{{"display", 3}}, kMainWidth, kMainHeight, kMainWidth, kMainHeight, 3}, // beyond the list: the first
        {Json{{"display", 2}}, kSideWidth, kSideHeight, kSideWidth, kSideHeight, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.dump());
        const Json answer = value(QStringLiteral("captureScreen"), c.request);
        ASSERT_TRUE(answer.is_object()) << answer.dump();
        EXPECT_EQ(answer.at("width"), c.width);
        EXPECT_EQ(answer.at("height"), c.height);
        EXPECT_EQ(answer.at("sourceWidth"), c.sourceWidth);
        EXPECT_EQ(answer.at("sourceHeight"), c.sourceHeight);
        EXPECT_EQ(answer.at("display"), c.display);
        EXPECT_EQ(answer.at("displayCount"), 2);
        // The frame is JPEG, so colours are compared with closeColour's tolerance rather than
        // exactly.
        const DecodedImage image = decodeJpeg(answer.at("data").get_binary());
        ASSERT_EQ(image.width, c.width);
        ASSERT_EQ(image.height, c.height);
        // Colours are checked only on pictures of the main output: for the scaled case 320 equals
        // 640/2 and is checked, while display 2 gives 320 against 640 and is skipped.
        if (c.width != kMainWidth / (c.request.contains("scale") ? 2 : 1))
            continue; // the side output shows the compositor's background
        const int w = image.width, h = image.height;
        // Quarter points sample the four quadrants: top-left red, top-right green, bottom-left
        // blue, bottom-right white.
        EXPECT_TRUE(closeColour(image.at(w / 4, h / 4), 0xff0000)) << std::hex << image.at(w / 4, h / 4);
        EXPECT_TRUE(closeColour(image.at(3 * w / 4, h / 4), 0x00ff00)) << std::hex << image.at(3 * w / 4, h / 4);
        EXPECT_TRUE(closeColour(image.at(w / 4, 3 * h / 4), 0x0000ff)) << std::hex << image.at(w / 4, 3 * h / 4);
        EXPECT_TRUE(closeColour(image.at(3 * w / 4, 3 * h / 4), 0xffffff))
            << std::hex << image.at(3 * w / 4, 3 * h / 4);
    }
    // Displays are numbered from 1, so display 0 gets a null answer.
    EXPECT_TRUE(value(QStringLiteral("captureScreen"), Json{{"display", 0}}).is_null());

    // Between pictures the output is watched: an unchanged one is answered at once from the last
    // copy, a changed one afresh (once the compositor has shown the change).
    const auto bottomRight = [] {
        // Samples 40 pixels in from the bottom-right corner of a full-size picture of display 1,
        // the area a flip turns red.
        const DecodedImage image =
            decodeJpeg(value(QStringLiteral("captureScreen"), Json::object()).at("data").get_binary());
        return image.at(kMainWidth - 40, kMainHeight - 40);
    };
    // The first flip turns the corner red and the second turns it back to white, leaving the
    // client as later tests expect; waitUntil allows time for the compositor to show the change.
    for (const std::uint32_t expected : {0xff0000u, 0xffffffu}) {
        s_session->tellClient(QStringLiteral("flip"));
        ASSERT_EQ(s_session->nextLine(QStringLiteral("flipped")), QStringLiteral("flipped"));
        EXPECT_TRUE(waitUntil([&] { return closeColour(bottomRight(), expected); })) << std::hex << expected;
    }
}

TEST_F(WaylandBackend, ClicksAndWheelArriveWhereThePictureSaysInTheClient)
{
    // A point in a half-size picture of display 1 lands on the same spot of the output.
    const Json click{{"kind", "click"},    {"x", 50}, {"y", 25}, {"display", 1}, {"sourceWidth", 320},
                     {"sourceHeight", 240}};
    // Worked through: the picture is 320 wide for a 640-wide output, so x 50 doubles to 100 and y
    // 25 to 50; adding the output's x of 320 gives the layout point 420,50, while the client sees
    // 100,50 on its surface.
    const Json answer = value(QStringLiteral("input"), click);
    EXPECT_EQ(answer.at("ok"), true) << answer.dump();
    EXPECT_EQ(answer.at("point"), (Json{{"x", 420.0}, {"y", 50.0}}));
    // 272 and 273 are the Linux input codes for the left and right mouse buttons.
    EXPECT_EQ(s_session->nextLine(QStringLiteral("button ")), QStringLiteral("button 272 pressed 100 50"));
    EXPECT_EQ(s_session->nextLine(QStringLiteral("button ")), QStringLiteral("button 272 released 100 50"));

    // nx and ny are fractions of the main output: 0.5 gives its centre, 320,240; the release line
    // is left unread for the next SetUp to drain.
    value(QStringLiteral("input"), Json{{"kind", "click"}, {"nx", 0.5}, {"ny", 0.5}, {"button", "right"}});
    EXPECT_EQ(s_session->nextLine(QStringLiteral("button ")), QStringLiteral("button 273 pressed 320 240"));

    // Positive deltas scroll up: the client sees negative (upward) wheel steps.
    value(QStringLiteral("input"), Json{{"kind", "scroll"}, {"dy", 120}});
    EXPECT_EQ(s_session->nextLine(QStringLiteral("axis ")), QStringLiteral("axis -3"));

    // An unknown kind is still answered, with ok false and an error text, so value does not throw
    // here.
    const Json unknown = value(QStringLiteral("input"), Json{{"kind", "Move"}});
    EXPECT_EQ(unknown, (Json{{"ok", false}, {"error", "unknown input event: Move"}}));
}

TEST_F(WaylandBackend, TypedTextArrivesWhateverItsScript)
{
    // Focus follows the click: the client's window takes the keys.
    value(QStringLiteral("input"), Json{{"kind", "click"}, {"nx", 0.25}, {"ny", 0.25}});
    // ASCII punctuation, Hangul, and accented Latin with symbols, none of which a plain US keymap
    // can type directly.
    for (const QString& text : {QStringLiteral("Hello, World! 123 ~`|"), QStringLiteral("안녕하세요 세계"),
                                QStringLiteral("Ünïcødé ½ → ✓")}) {
        value(QStringLiteral("input"), Json{{"kind", "type"}, {"text", text.toStdString()}});
        EXPECT_EQ(typedText(text), text);
    }
}

TEST_F(WaylandBackend, TextWithMoreCharactersThanOneKeymapHoldsTypesInParts)
{
    QString text;
    // Stepping 7 code points from 가 yields 300 distinct Hangul syllables, more than one keymap
    // holds, so the text must be typed in parts.
    for (char16_t syllable = u'가'; text.size() < 300; syllable += 7)
        text += QChar(syllable);
    value(QStringLiteral("input"), Json{{"kind", "type"}, {"text", text.toStdString()}});
    EXPECT_EQ(typedText(text), text);
}

TEST_F(WaylandBackend, NamedKeysAndHotkeysReachTheClientWithTheirModifiers)
{
    value(QStringLiteral("input"), Json{{"kind", "key"}, {"key", "Enter"}});
    EXPECT_EQ(s_session->nextLine(QStringLiteral("key ")), QStringLiteral("key Return"));
    value(QStringLiteral("input"), Json{{"kind", "key"}, {"key", "F5"}});
    EXPECT_EQ(s_session->nextLine(QStringLiteral("key ")), QStringLiteral("key F5"));

    value(QStringLiteral("input"), Json{{"kind", "hotkey"}, {"keys", {"Ctrl", "Shift", "t"}}});
    // The client prints four modifier fields: Ctrl's press sets the first, then Shift's press sets
    // the second.
    EXPECT_EQ(s_session->nextLine(QStringLiteral("mods ")), QStringLiteral("mods 1 0 0 0"));
    EXPECT_EQ(s_session->nextLine(QStringLiteral("mods ")), QStringLiteral("mods 1 1 0 0"));
    // With Shift held the letter key gives its upper case, as on a real keyboard.
    EXPECT_EQ(s_session->nextLine(QStringLiteral("key ")), QStringLiteral("key T"));
    // Released in the reverse order.
    EXPECT_EQ(s_session->nextLine(QStringLiteral("mods ")), QStringLiteral("mods 1 0 0 0"));
    // The last release brings all four fields back to zero.
    EXPECT_EQ(s_session->nextLine(QStringLiteral("mods ")), QStringLiteral("mods 0 0 0 0"));
}

TEST_F(WaylandBackend, ClipboardTextTravelsBothWaysBetweenTheHostAndAnApplication)
{
    // The clipboard is shared with the host, and an empty reason means it can be used.
    const std::shared_ptr<SystemClipboard> clipboard = s_host->clipboard();
    ASSERT_NE(clipboard, nullptr);
    EXPECT_EQ(clipboard->unavailableReason(), QString());
    // The application reads only while it has the keyboard.
    value(QStringLiteral("input"), Json{{"kind", "click"}, {"nx", 0.25}, {"ny", 0.25}});

    // Hangul and a symbol check that the text survives the trip both ways unchanged.
    const QString fromHost = QStringLiteral("http://intranet/show 전시관 ✓");
    ASSERT_TRUE(clipboard->setText(fromHost));
    EXPECT_EQ(s_session->nextLine(QStringLiteral("clipboard ")), QStringLiteral("clipboard ") + fromHost);
    EXPECT_EQ(clipboard->text(), fromHost);

    // An application copies in answer to input newer than the host's copy (the compositor refuses a
    // copy that is not).
    value(QStringLiteral("input"), Json{{"kind", "key"}, {"key", "shift"}});
    // The ASSERT confirms the client received the key, so its copy comes after input newer than
    // the host's copy.
    ASSERT_EQ(s_session->nextLine(QStringLiteral("key ")), QStringLiteral("key Shift_L"));
    const QString fromApplication = QStringLiteral("복사한 글 copied text");
    s_session->tellClient(QStringLiteral("copy ") + fromApplication);
    ASSERT_EQ(s_session->nextLine(QStringLiteral("copied")), QStringLiteral("copied"));
    // The host reads back the client's text from the clipboard.
    EXPECT_EQ(clipboard->text(), fromApplication);
}

// The frames a live screen pushes, seen by a probe on its source pad in "appsrc ! fakesink".
class FrameWatch {
public:
    // The screen element is reffed before gst_bin_add_many takes a reference, so the bin's
    // reference and the screen's own are separate; sync FALSE lets fakesink take buffers as they
    // come rather than on the clock.
    explicit FrameWatch(webrtc::gst::LiveScreen& screen) : m_pipeline(gst_pipeline_new(nullptr))
    {
        GstElement* sink = gst_element_factory_make("fakesink", nullptr);
        g_object_set(sink, "sync", FALSE, nullptr);
        gst_bin_add_many(GST_BIN(m_pipeline), GST_ELEMENT(gst_object_ref(screen.element())), sink, nullptr);
        gst_element_link(screen.element(), sink);
        GstPad* pad = gst_element_get_static_pad(screen.element(), "src");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &FrameWatch::onBuffer, this, nullptr);
        gst_object_unref(pad);
        gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    }
    ~FrameWatch()
    {
        // Setting NULL stops streaming before unref, so the probe cannot run against a FrameWatch
        // that has gone away.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
    }

    struct Frame {
        int width = 0, height = 0;
        std::vector<std::uint8_t> bgrx;
        // Pixel (x, y) starts at byte (y*width + x)*4 and holds blue, green, red, padding, which
        // are recombined here as 0xRRGGBB.
        std::uint32_t at(int x, int y) const // 0xRRGGBB
        {
            const std::uint8_t* p = bgrx.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            return (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
        }
    };
    // The frame after the `count`-th, waiting up to `limit`; none when it does not come.
    std::optional<Frame> frameAfter(int count, std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_mutex);
        if (!m_arrived.wait_for(lock, limit, [&] { return m_count > count; }))
            return std::nullopt;
        return m_last;
    }
    int count()
    {
        std::lock_guard lock(m_mutex);
        return m_count;
    }

private:
    // Runs on the streaming thread; a buffer is recorded only when the pad's caps give a video
    // size and the buffer maps, so m_count counts recorded frames only.
    static GstPadProbeReturn onBuffer(GstPad* pad, GstPadProbeInfo* info, gpointer data)
    {
        auto* self = static_cast<FrameWatch*>(data);
        GstCaps* caps = gst_pad_get_current_caps(pad);
        GstVideoInfo video;
        const bool known = caps && gst_video_info_from_caps(&video, caps);
        if (caps)
            gst_caps_unref(caps);
        GstMapInfo map;
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        if (known && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            std::lock_guard lock(self->m_mutex);
            self->m_last = Frame{GST_VIDEO_INFO_WIDTH(&video), GST_VIDEO_INFO_HEIGHT(&video),
                                 std::vector<std::uint8_t>(map.data, map.data + map.size)};
            ++self->m_count;
            gst_buffer_unmap(buffer, &map);
            // Notified after the count and frame are updated, so a woken frameAfter sees both.
            self->m_arrived.notify_all();
        }
        return GST_PAD_PROBE_OK;
    }

    GstElement* m_pipeline;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    // Guarded by m_mutex, as is m_last, because the probe thread writes them while test threads
    // read.
    int m_count = 0;
    Frame m_last;
};

TEST_F(WaylandBackend, LiveScreenShowsTheWholeLayoutAndSendsFramesOnChangeOrRequest)
{
    const auto factory = s_host->liveScreen();
    ASSERT_NE(factory, nullptr);
    ASSERT_TRUE(factory->canCapture());
    const auto screen = factory->open();
    screen->setPeerHoldsSparseFrames(false);
    FrameWatch watch(*screen);

    // The layout spans both outputs; the main one starts at x 320. (Corners are looked at: the
    // pointer, drawn in, rests where an earlier test clicked.)
    const int right = kSideWidth + kMainWidth - 40, bottom = kMainHeight - 40;
    // The layout frame is 960x480; the main output starts at x 320, so its red quadrant is sampled
    // at 360,40 and its white corner at 920,440.
    const auto first = watch.frameAfter(0, std::chrono::seconds(5));
    ASSERT_TRUE(first);
    ASSERT_EQ(first->width, kSideWidth + kMainWidth);
    ASSERT_EQ(first->height, kMainHeight);
    EXPECT_EQ(first->at(kSideWidth + 40, 40), 0xff0000u);
    EXPECT_EQ(first->at(right, bottom), 0xffffffu);

    // A change on screen brings a frame showing it.
    const int before = watch.count();
    s_session->tellClient(QStringLiteral("flip"));
    ASSERT_EQ(s_session->nextLine(QStringLiteral("flipped")), QStringLiteral("flipped"));
    std::optional<FrameWatch::Frame> changed;
    // Frames taken before the flip can still arrive, so the loop moves one frame at a time until
    // one shows a red corner, failing if any wait runs past 5 seconds.
    for (int seen = before; !changed || changed->at(right, bottom) != 0xff0000u; ++seen) {
        changed = watch.frameAfter(seen, std::chrono::seconds(5));
        ASSERT_TRUE(changed) << "no frame shows the flipped window";
    }

    // A frame asked for comes at once, changed or not.
    screen->requestFrame();
    const int asked = watch.count();
    // The count is read after requestFrame, and a frame beyond it must arrive within 2 seconds
    // even though nothing on screen has changed.
    EXPECT_TRUE(watch.frameAfter(asked, std::chrono::seconds(2)));
    s_session->tellClient(QStringLiteral("flip")); // as the other tests expect it
    ASSERT_EQ(s_session->nextLine(QStringLiteral("flipped")), QStringLiteral("flipped"));
}

TEST_F(WaylandBackend, StartUpChoosesWaylandWhereTheCompositorServesAndSaysWhyNotElsewhere)
{
    // WAYLAND_DISPLAY points at the sway socket and DISPLAY is unset, so only Wayland can be
    // chosen.
    qputenv("WAYLAND_DISPLAY", QByteArray::fromStdString(s_session->socketPath()));
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    {
        host::HostChannel channel;
        const auto backend = host::openBackend(channel);
        EXPECT_NE(backend, nullptr);
        EXPECT_EQ(hostBackendInfo().name, QStringLiteral("wayland")) << hostBackendInfo().reason.toStdString();
    }
    // A socket path where nothing listens must make openBackend return null and fall back to
    // headless, with a reason naming that path.
    qputenv("WAYLAND_DISPLAY", "/nonexistent/wayland-9");
    {
        host::HostChannel channel;
        EXPECT_EQ(host::openBackend(channel), nullptr);
        EXPECT_EQ(hostBackendInfo().name, QStringLiteral("headless"));
        EXPECT_TRUE(hostBackendInfo().reason.startsWith(
            QStringLiteral("no Wayland compositor answers on /nonexistent/wayland-9")))
            << hostBackendInfo().reason.toStdString();
    }
    // The environment is restored and the global backend info cleared, so later tests do not see
    // this test's choice.
    qunsetenv("WAYLAND_DISPLAY");
    if (!display.isEmpty())
        qputenv("DISPLAY", display);
    setHostBackendInfo({});
}

TEST(QtPlatformChoice, WaylandSessionsGetTheWaylandPluginWithFallbacksAndTheUsersChoiceStands)
{
    struct Case {
        const char* wayland;
        const char* display;
        const char* preset;
        const char* chosen;
    };
    // qt6-wayland is installed here, so the plugin is found.
    const Case cases[] = {
        {"wayland-1", nullptr, nullptr, "wayland;offscreen"},
        {"wayland-1", ":0", nullptr, "wayland;xcb;offscreen"},
        {nullptr, ":0", nullptr, nullptr},
        {nullptr, nullptr, nullptr, "offscreen"},
        {"wayland-1", nullptr, "xcb", "xcb"},
    };
    // The saved values are restored after the loop; an empty saved value is restored as unset.
    const QByteArray savedWayland = qgetenv("WAYLAND_DISPLAY"), savedDisplay = qgetenv("DISPLAY"),
                     savedPlatform = qgetenv("QT_QPA_PLATFORM");
    const auto set = [](const char* name, const char* value) {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    };
    // Wayland alone gives "wayland;offscreen", both displays add xcb in between, X alone leaves
    // the variable unset, no display at all gives offscreen, and a preset value is kept.
    for (const Case& c : cases) {
        set("WAYLAND_DISPLAY", c.wayland);
        set("DISPLAY", c.display);
        set("QT_QPA_PLATFORM", c.preset);
        // Every case must report no error.
        EXPECT_EQ(host::chooseQtPlatform(), QString());
        // An expected null means the variable is still unset, which qgetenv reads as empty.
        EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), QByteArray(c.chosen ? c.chosen : "")) << (c.wayland ? c.wayland : "-");
    }
    set("WAYLAND_DISPLAY", savedWayland.isEmpty() ? nullptr : savedWayland.constData());
    set("DISPLAY", savedDisplay.isEmpty() ? nullptr : savedDisplay.constData());
    set("QT_QPA_PLATFORM", savedPlatform.isEmpty() ? nullptr : savedPlatform.constData());
}

} // namespace
} // namespace lumivo::test
