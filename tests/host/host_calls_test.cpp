// The agent's typed calls against the real X11 host and against a host without a display: every
// call reaches the method the host registered under the same name, and the agent reads the answer
// the host really writes (the display list, the picture map, refusals).
#include "agent_on_x11.h"
#include "channel/host_calls.h"
#include "headless_methods.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumivo;
using namespace lumivo::test;

namespace {

// The text a failing call ends with, or none when it succeeds.
template <typename T> std::optional<QString> failureOf(QCoro::Task<T>&& task)
{
    try {
        run(std::move(task));
        return std::nullopt;
    } catch (const AgentError& error) {
        return error.text();
    }
}

using HostCallsOnX11 = AgentOnTwoMonitors;

TEST_F(HostCallsOnX11, EveryCallReachesTheHostAndReadsItsAnswer)
{
    HostCalls calls(channel);
    EXPECT_EQ(run(calls.listDisplays()),
              (std::vector<DisplayInfo>{{{0, 0, 1920, 1080}, true}, {{1920, 0, 1920, 1080}, false}}));

    // A mark in the middle of the right-hand monitor, which is display 2.
    client->addWindow(1920 + 860, 440, 200, 200, 0xD02020);
    client->sync();
    const std::optional<HostPicture> picture = run(calls.captureScreen(2, 0.5));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->cursor, u"arrow");
    EXPECT_EQ(std::vector<int>({picture->width, picture->height, picture->sourceWidth, picture->sourceHeight}),
              std::vector<int>({960, 540, 1920, 1080}));
    EXPECT_EQ(picture->display, 2);
    EXPECT_EQ(picture->displayCount, 2);
    const DecodedImage image = decodeJpeg(std::vector<std::uint8_t>(picture->jpeg.begin(), picture->jpeg.end()));
    EXPECT_TRUE(closeColour(image.at(480, 270), 0xD02020)) << std::hex << image.at(480, 270);

    // No session manager here: unlocked. XTest and a readable root: both permissions held.
    EXPECT_EQ(run(calls.wakeScreen()), std::optional<bool>(false));
    EXPECT_TRUE(run(calls.accessibilityTrusted()));
    EXPECT_TRUE(run(calls.screenRecordingGranted()));
    EXPECT_TRUE(run(calls.requestAccessibility()));
    EXPECT_TRUE(run(calls.requestScreenRecording()));

    EXPECT_EQ(failureOf(calls.input(Json{{"kind", "move"}, {"nx", 0.5}, {"ny", 0.5}, {"display", 2}})), std::nullopt);
    client->sync();
    EXPECT_EQ(client->pointer().x, 1920 + 960);
    EXPECT_EQ(client->pointer().y, 540);
    // The host's refusals arrive as the agent's state errors, with the host's reason.
    EXPECT_EQ(failureOf(calls.input(Json{{"kind", "Move"}})), u"Bad state: unknown input event: Move");
    QTemporaryDir noPrograms;
    const ScopedEnv path("PATH", noPrograms.path().toUtf8());
    EXPECT_EQ(failureOf(calls.openSleepSettings()), u"Bad state: unable to open sleep/energy settings");
}

TEST(HostCallsHeadless, NothingButThePermissionStatesAnswers)
{
    host::HostChannel hostChannel;
    host::registerHeadlessMethods(hostChannel);
    SystemChannel channel(&hostChannel);
    HostCalls calls(channel);

    EXPECT_TRUE(run(calls.listDisplays()).empty());
    EXPECT_EQ(run(calls.captureScreen(1, 0.5)), std::nullopt);
    EXPECT_EQ(run(calls.wakeScreen()), std::nullopt);
    EXPECT_FALSE(run(calls.accessibilityTrusted()));
    EXPECT_FALSE(run(calls.screenRecordingGranted()));
    EXPECT_EQ(failureOf(calls.input(Json{{"kind", "move"}})),
              u"MissingPluginException(No implementation found for method input on channel "
              u"lumivo_remote_agent/system)");
    EXPECT_EQ(failureOf(calls.requestAccessibility()),
              u"MissingPluginException(No implementation found for method requestAccessibility on channel "
              u"lumivo_remote_agent/system)");
}

} // namespace
