// The live screen of the Wayland backend as a browser sees it: headless sway with the test client,
// the GStreamer engine streaming the backend's live source, headless Chromium decoding it.
#include "backends/wayland/wayland_host.h"
#include "chromium_peer.h"
#include "host_channel.h"
#include "network_namespace.h"
#include "sway_session.h"
#include "test_support.h"
#include "webrtc/gst/gst_engine.h"
#include "webrtc_controller.h"

#include <gtest/gtest.h>

namespace lumivo::test {
namespace {

using namespace std::chrono_literals;
using namespace lumivo::webrtc;

constexpr int kMainWidth = 640, kMainHeight = 480;

TEST(WaylandLiveScreen, ChromiumDecodesTheLayoutAndSeesAChange)
{
    NonLoopbackAddress lan;
    if (!lan.unavailableReason().isEmpty())
        GTEST_SKIP() << lan.unavailableReason().toStdString();
    SwaySession session({{0, 0, kMainWidth, kMainHeight}});
    session.startClient();
    host::wayland::WaylandHost::Opened opened = host::wayland::WaylandHost::open(session.socketPath());
    ASSERT_NE(opened.host, nullptr) << opened.why;
    host::HostChannel hostChannel;
    opened.host->registerMethods(hostChannel);
    SystemChannel channel(&hostChannel);
    const std::unique_ptr<Engine> engine = createGstEngine(channel, opened.host->liveScreen());
    ChromiumPeer browser;
    WebRtcController controller(browser);

    const QString offer = controller.createOffer();
    const PeerConnectionPtr pc = run(engine->createPeerConnection(Json{{"iceServers", Json::array()}}));
    bool gathered = false;
    pc->onIceCandidate = [&gathered](const QString& candidate) { gathered = gathered || candidate.isEmpty(); };
    const MediaStreamPtr stream = run(engine->screenMedia(Json{
        {"video", {{"deviceId", {{"exact", "screen:0"}}}, {"mandatory", {{"frameRate", 30.0}}}}}, {"audio", false}}));
    run(pc->addTrack(stream->videoTracks().at(0), stream));
    run(pc->setRemoteDescription(SessionDescription{offer, QStringLiteral("offer")}));
    run(pc->setLocalDescription(run(pc->createAnswer())));
    ASSERT_TRUE(waitUntil([&] { return pc->iceGatheringState() == QLatin1String("complete"); }, 12s));
    controller.acceptAnswer(pc->localDescription()->sdp);

    // The output's corners: the pointer, drawn in, rests near the middle.
    EXPECT_EQ(controller.waitForFrames(1), QSize(kMainWidth, kMainHeight));
    EXPECT_TRUE(controller.waitForColour(40, 40, 0xff0000).has_value());
    EXPECT_TRUE(controller.waitForColour(kMainWidth - 40, kMainHeight - 40, 0xffffff).has_value());

    // A change on screen reaches the browser.
    session.tellClient(QStringLiteral("flip"));
    ASSERT_EQ(session.nextLine(QStringLiteral("flipped")), QStringLiteral("flipped"));
    EXPECT_TRUE(controller.waitForColour(kMainWidth - 40, kMainHeight - 40, 0xff0000).has_value());
    run(pc->close());
}

} // namespace
} // namespace lumivo::test
