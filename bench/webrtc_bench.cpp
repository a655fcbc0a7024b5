// One WebRTC screen session against headless Chromium over this machine's own addresses, on a
// private 1920 x 1080 Xvfb, driven the way the screen session drives the engine. Prints:
//   - offer to answer: from the offer in hand to the answer with its candidates (first and second
//     session of the process),
//   - time to the first decoded frame after the browser has the answer,
//   - decoded frames per second at 1920 x 1080 over 30 s with a box moving on the screen,
//   - this process's CPU (percent of one core) and resident memory while streaming,
//   - glass to glass: the screen flips between black and white and the browser notes the first
//     shown frame with the new colour (median and 90th percentile of 20 flips), at full size and
//     with the divisor 2.
// Run: build/bench/webrtc_bench [seconds of streaming, default 30]
#include "backends/x11/x11_host.h"
#include "chromium_peer.h"
#include "host_channel.h"
#include "test_support.h"
#include "webrtc/gst/gst_engine.h"
#include "webrtc_controller.h"
#include "x_client.h"
#include "xvfb.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>

#include <X11/Xlib.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace lumivo;
using namespace lumivo::test;
using namespace lumivo::webrtc;
using namespace std::chrono_literals;

namespace {

double nowEpochMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long residentMb()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

struct Session {
    PeerConnectionPtr pc;
    RtpSenderPtr sender;
    MediaStreamPtr stream;
    QString answer;
};

void setDivisor(const RtpSenderPtr& sender, double divisor)
{
    SenderParameters p = sender->parameters();
    for (Encoding& e : p.encodings) {
        e.maxBitrate = 8'000'000;
        e.maxFramerate = 30.0;
        e.scaleResolutionDownBy = divisor;
    }
    p.degradationPreference = QStringLiteral("maintain-resolution");
    run(sender->setParameters(p));
}

// The engine's half of an offer, timed from the offer in hand to the answer with candidates.
Session answer(Engine& engine, WebRtcController& controller, double* offerToAnswerMs)
{
    const QString offer = controller.createOffer();
    QElapsedTimer clock;
    clock.start();
    Session s;
    s.pc = run(engine.createPeerConnection(Json{{"iceServers", Json::array()}, {"sdpSemantics", "unified-plan"}}));
    s.stream = run(engine.screenMedia(Json{
        {"video", {{"deviceId", {{"exact", "screen:0"}}}, {"mandatory", {{"frameRate", 30.0}}}}}, {"audio", false}}));
    s.sender = run(s.pc->addTrack(s.stream->videoTracks().at(0), s.stream));
    setDivisor(s.sender, 1.0);
    run(s.pc->setRemoteDescription(SessionDescription{offer, QStringLiteral("offer")}));
    const SessionDescription local = run(s.pc->createAnswer());
    run(s.pc->setLocalDescription(local));
    waitUntil([&] { return s.pc->iceGatheringState() == QLatin1String("complete"); }, 12s);
    const QString sdp = s.pc->localDescription()->sdp;
    *offerToAnswerMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    s.answer = sdp;
    return s;
}

// Flips the screen `flips` times and answers the delays from each flip to the first shown frame
// with the new colour, sorted.
std::vector<double> glassToGlass(XClient& x, WebRtcController& controller, int width, int height, int flips)
{
    std::vector<double> delays;
    unsigned long window = x.addWindow(0, 0, width, height, 0x000000);
    bool white = false;
    controller.waitForColour(width / 4, height / 4, 0x000000, 10s);
    for (int i = 0; i < flips; ++i) {
        white = !white;
        const std::uint32_t colour = white ? 0xffffff : 0x000000;
        const int request = controller.startWaitForColour(width / 4, height / 4, colour, 10s);
        spin(50ms); // the page is waiting before the screen changes
        const unsigned long next = x.addWindow(0, 0, width, height, colour);
        x.sync();
        const double flippedAt = nowEpochMs();
        const std::optional<double> seenAt = controller.finishWaitForColour(request, 10s);
        x.removeWindow(window);
        window = next;
        if (seenAt)
            delays.push_back(*seenAt - flippedAt);
        spin(200ms);
    }
    x.removeWindow(window);
    std::sort(delays.begin(), delays.end());
    return delays;
}

void printDelays(const char* label, const std::vector<double>& d)
{
    if (d.empty()) {
        std::printf("%-44s no flip was seen\n", label);
        return;
    }
    std::printf("%-44s median %.0f ms, p90 %.0f ms, min %.0f ms (%zu flips)\n", label, d[d.size() / 2],
                d[std::min(d.size() - 1, d.size() * 9 / 10)], d.front(), d.size());
}

} // namespace

int main(int argc, char** argv)
{
    XInitThreads();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 30;

    Xvfb xvfb;
    ScopedDisplayVariable displayVariable(xvfb.display());
    XClient x(xvfb.display());
    x.warpPointer(5, 1075);
    x.addWindow(0, 0, 1920, 1080, 0x304050);
    auto host = host::x11::X11Host::open(xvfb.display());
    host::HostChannel hostChannel;
    host->registerMethods(hostChannel);
    SystemChannel channel(&hostChannel);
    const std::unique_ptr<Engine> engine = createGstEngine(channel, host->liveScreen());

    ChromiumPeer browser;
    WebRtcController controller(browser);

    std::printf("WebRTC screen session, 1920x1080 Xvfb, headless Chromium, VP8 (vp8enc threads=1)\n");
    double firstOfferMs = 0;
    Session warmUp = answer(*engine, controller, &firstOfferMs);
    controller.acceptAnswer(warmUp.answer);
    controller.waitForFrames(1);
    run(warmUp.pc->close());

    double offerMs = 0;
    Session s = answer(*engine, controller, &offerMs);
    QElapsedTimer toFrame;
    toFrame.start();
    controller.acceptAnswer(s.answer);
    const QSize size = controller.waitForFrames(1);
    const double firstFrameMs = static_cast<double>(toFrame.nsecsElapsed()) / 1e6;
    std::printf("%-44s %.0f ms (first session of the process: %.0f ms)\n", "offer to answer with candidates", offerMs,
                firstOfferMs);
    std::printf("%-44s %.0f ms (%dx%d)\n", "answer in the browser to first shown frame", firstFrameMs, size.width(),
                size.height());

    // A 300 x 300 box moving across the screen, 30 times a second.
    int step = 0;
    unsigned long box = 0;
    QTimer mover;
    QObject::connect(&mover, &QTimer::timeout, [&] {
        const unsigned long next =
            x.addWindow((step * 37) % 1620, (step * 23) % 780, 300, 300, step % 2 ? 0xe0a020 : 0x20a0e0);
        if (box)
            x.removeWindow(box);
        box = next;
        ++step;
    });
    mover.start(33);
    spin(2s);
    const int decodedBefore = controller.inboundVideo().value("framesDecoded", 0);
    const double cpuBefore = cpuSeconds();
    QElapsedTimer streaming;
    streaming.start();
    long peakRss = 0;
    while (streaming.elapsed() < seconds * 1000) {
        spin(1s);
        peakRss = std::max(peakRss, residentMb());
    }
    const double elapsed = static_cast<double>(streaming.nsecsElapsed()) / 1e9;
    const Json inbound = controller.inboundVideo();
    const int decoded = inbound.value("framesDecoded", 0) - decodedBefore;
    const double cpu = (cpuSeconds() - cpuBefore) / elapsed * 100.0;
    mover.stop();
    std::printf("%-44s %.1f fps over %.0f s (%dx%d, %d lost packets)\n", "decoded frame rate, moving box",
                decoded / elapsed, elapsed, inbound.value("frameWidth", 0), inbound.value("frameHeight", 0),
                inbound.value("packetsLost", 0));
    std::printf("%-44s %.0f %% of one core, RSS %ld MB (peak %ld MB)\n", "this process while streaming", cpu,
                residentMb(), peakRss);

    printDelays("glass to glass at 1920x1080", glassToGlass(x, controller, 1920, 1080, 20));
    setDivisor(s.sender, 2.0);
    controller.waitForFrameSize(QSize(960, 540));
    printDelays("glass to glass at 960x540 (divisor 2)", glassToGlass(x, controller, 960, 540, 20));

    run(s.pc->close());
    s = {};
    spin(200ms);
    std::printf("%-44s %ld MB\n", "RSS after close (malloc_trim)", residentMb());
    return 0;
}
