#include "base/errors.h"
#include "platform/macos/mac_platform.h"
#include "platform/platform_override.h"
#include "remote/capture_pipeline.h"
#include "base/image_size.h"
#include "recording_agent.h"
#include "scripted_host.h"
#include "server/api_client.h"
#include "test_support.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace lumivo;
using lumivo::test::FakeCommands;
using lumivo::test::ScriptedHost;

namespace {

Json binary(const QByteArray& bytes) { return Json::binary(std::vector<std::uint8_t>(bytes.begin(), bytes.end())); }

// A capture pipeline whose host is scripted, and whose OS is macOS with fake screencapture/sips.
class CapturePipelineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        overridePlatform(&mac);
        channel.setHostHandler(&host);
        writeFile(fakes.dir() + "/full.png", test::encodedImage("PNG", {1280, 1024}));
        writeFile(fakes.dir() + "/half.png", test::encodedImage("PNG", {640, 512}));
        fakes.addScript("screencapture", "for a; do last=$a; done; cp '" + fakes.dir().toUtf8() + "/full.png' \"$last\"\n");
        fakes.addScript("sips", "for a; do last=$a; done; cp '" + fakes.dir().toUtf8() + "/half.png' \"$last\"\n");
    }
    void TearDown() override { overridePlatform(nullptr); }

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }

    MacPlatform mac;
    FakeCommands fakes;
    ScriptedHost host;
    SystemChannel channel;
    test::TempHome home;
    test::RecordingAgent agent;
};

} // namespace

TEST_F(CapturePipelineTest, NativeCaptureGivesJpegMembers)
{
    const QByteArray jpeg = test::encodedImage("JPG", {960, 540});
    host.on("captureScreen", [&](const Json& argument) {
        EXPECT_EQ(argument.dump(), R"({"scale":0.5,"display":2})");
        return ChannelReply::of({{"data", binary(jpeg)}, {"width", 960}, {"height", 540}, {"sourceWidth", 1920},
                                 {"sourceHeight", 1080}, {"display", 2}, {"displayCount", 2}});
    });
    CapturePipeline pipeline(agent, channel);
    const Json result = test::run(pipeline.screenshotResult(2, 0.5));
    EXPECT_EQ(result["contentType"], "image/jpeg");
    EXPECT_EQ(result["encoding"], "base64");
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(result["data"].get<std::string>())), jpeg);
    EXPECT_EQ(result["sourceWidth"], 1920);
    EXPECT_EQ(result["cursor"], "arrow");
    EXPECT_EQ(result["cursorBaked"], true);
    EXPECT_EQ(result["display"], 2);
    EXPECT_EQ(result["displayCount"], 2);
    EXPECT_EQ(result["scale"], 0.5);
    EXPECT_TRUE(fakes.calls("screencapture").isEmpty());
}

TEST_F(CapturePipelineTest, CommandLineFallbackWhenTheHostHasNothing)
{
    host.on("captureScreen", Json()); // null: the host could not capture
    host.on("listDisplays", Json::array({{{"x", 0.0}, {"y", 0.0}, {"w", 1920.0}, {"h", 1080.0}, {"primary", true}},
                                          {{"x", 1920.0}, {"y", 0.0}, {"w", 1280.0}, {"h", 1024.0}, {"primary", false}}}));
    CapturePipeline pipeline(agent, channel);

    const CapturedScreen second = test::run(pipeline.capture(2, 1.0));
    const QStringList shot = fakes.calls("screencapture").last();
    ASSERT_EQ(shot.size(), 7);
    EXPECT_EQ(shot.mid(0, 6), (QStringList{"-x", "-C", "-t", "png", "-R", "1920.0,0.0,1280.0,1024.0"}));
    EXPECT_TRUE(shot.last().contains("/lumivo_") && shot.last().endsWith(".png"));
    EXPECT_FALSE(QFile::exists(shot.last())); // the temporary file is gone
    EXPECT_FALSE(second.cursorBaked);
    EXPECT_FALSE(second.isJpeg);
    EXPECT_EQ(second.display, 2);
    EXPECT_EQ(second.displayCount, 2);
    EXPECT_EQ(QSize(second.width, second.height), QSize(1280, 1024));
    EXPECT_TRUE(fakes.calls("sips").isEmpty());

    const CapturedScreen half = test::run(pipeline.capture(1, 0.5));
    EXPECT_EQ(fakes.calls("screencapture").last().size(), 5); // no region for the main display
    EXPECT_TRUE(half.cursorBaked);
    EXPECT_EQ(fakes.calls("sips").last().mid(0, 3), (QStringList{"-z", "512", "640"}));
    EXPECT_EQ(QSize(half.width, half.height), QSize(640, 512));
    EXPECT_EQ(QSize(half.sourceWidth, half.sourceHeight), QSize(1280, 1024));

    test::run(pipeline.capture(0, 1.0)); // all displays
    EXPECT_EQ(fakes.calls("screencapture").last().at(5), "0.0,0.0,3200.0,1080.0");
}

TEST_F(CapturePipelineTest, FailingToolsFailWithTheirOwnMessage)
{
    fakes.addScript("screencapture", "echo 'could not create image from display' >&2\nexit 1\n");
    CapturePipeline pipeline(agent, channel);
    try {
        test::run(pipeline.capture(1, 0.7));
        FAIL() << "the tool failed";
    } catch (const AgentError& error) {
        EXPECT_EQ(error.text(), u"Bad state: could not create image from display");
    }
    // Locked state: only a map with "locked" true counts as locked.
    EXPECT_EQ(test::run(pipeline.wakeScreen()), std::nullopt);
    host.on("wakeScreen", Json{{"locked", true}});
    EXPECT_EQ(test::run(pipeline.wakeScreen()), std::optional<bool>(true));
    host.on("wakeScreen", Json{{"locked", "yes"}});
    EXPECT_EQ(test::run(pipeline.wakeScreen()), std::optional<bool>(false));
}
