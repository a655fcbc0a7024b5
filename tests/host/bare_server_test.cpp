// A server without shared memory and without XRandR: capture falls back to plain image requests,
// and one display covers the whole screen.
#include "host_under_test.h"
#include "l10n/i18n.h"
#include "x_client.h"

#include <gtest/gtest.h>

using namespace lumivo;
using namespace lumivo::test;

namespace {

TEST(BareServer, CapturesWithoutSharedMemoryOrMonitors)
{
    // XTEST and XFIXES stay: Xvfb 21.1 aborts when a client leaves a server started without them.
    Xvfb xvfb(Xvfb::Options{1280, 720, 24, {"MIT-SHM", "RANDR"}});
    XClient client(xvfb.display());
    client.addWindow(100, 100, 200, 200, 0xff0000);
    client.warpPointer(1200, 700);
    HostUnderTest host(xvfb.display());
    ASSERT_TRUE(host.ready());

    EXPECT_EQ(host.value("listDisplays"),
              Json::array({Json{{"x", 0.0}, {"y", 0.0}, {"w", 1280.0}, {"h", 720.0}, {"primary", true}}}));
    const Json picture = host.value("captureScreen", Json{{"display", 2}, {"scale", 0.5}});
    ASSERT_TRUE(picture.is_object());
    EXPECT_EQ(picture["displayCount"], 1);
    EXPECT_EQ(picture["display"], 2);
    EXPECT_EQ(picture["sourceWidth"], 1280);
    const DecodedImage image = decodeJpeg(imageBytes(picture));
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, 360);
    EXPECT_TRUE(closeColour(image.at(60, 60), 0xff0000));
    EXPECT_FALSE(closeColour(image.at(200, 200), 0xff0000));

    host.value("input", Json{{"kind", "move"}, {"nx", 0.5}, {"ny", 0.5}, {"display", 0}});
    EXPECT_EQ(client.pointer().x, 640);
    EXPECT_EQ(client.pointer().y, 360);
}

TEST(BareServer, WithoutXTestInputIsRefusedWithTheFixedKoreanText)
{
    // Whatever language the site chose: controllers read this exact text.
    I18n::instance().setLang(AppLang::en);
    Xvfb xvfb(Xvfb::Options{640, 480, 24, {"XTEST"}});
    HostUnderTest host(xvfb.display());
    ASSERT_TRUE(host.ready());
    const Json answer = host.value("input", Json{{"kind", "click"}, {"nx", 0.5}, {"ny", 0.5}});
    I18n::instance().setLang(AppLang::ko);
    EXPECT_EQ(answer.dump(),
              Json({{"ok", false}, {"error", "X 서버에 XTest 확장이 없어 원격 입력을 실행할 수 없습니다."}}).dump());
}

} // namespace
