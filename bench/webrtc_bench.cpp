// One WebRTC screen session against headless Chromium over this machine's own addresses, on a
// private 1920 x 1080 Xvfb, driven the way the screen session drives the engine. Prints:
//   - offer to answer: from the offer in hand to the answer with its candidates (first and second
//     session of the process),
//   - time to the first decoded frame after the browser has the answer,
//   - decoded frames per second at 1920 x 1080 over 30 s with a box moving on the screen,
//   - this process's CPU (percent of one core) and resident memory while streaming,
//   - glass to glass: the screen flips between black and white and the browser notes the first
//     frame with the new colour handed to its compositor (median and 90th percentile of 20 flips),
//     at full size and with the divisor 2, with the time each stage took (see
//     frame_stage_stamps.h; in the browser: last packet received, decoded, handed over);
//   - the same streaming figures for a bare gst-launch-1.0 pipeline with the same capture and
//     encoder settings (the agent's overhead over the encoder's own cost),
//   - a still screen: this process's CPU from 1 s to 11 s after a change with nothing moving,
//     frames sent meanwhile (key frames sent again counted apart), and the delay of the next
//     change (three times; the last screen is also left alone from 11 s to 21 s),
//   - a summary of the live-session figures beside the figures before this work,
//   - offer to answer under the session's candidate rule when the offer's STUN server does not
//     answer (a closed port on 127.0.0.1).
// Run: build/bench/webrtc_bench [seconds of streaming, default 30] [vp8: offer without H.264]
//      [latency: only the glass-to-glass flips, for trying a change quickly]
#include "backends/x11/x11_host.h"
#include "chromium_peer.h"
#include "frame_stage_stamps.h"
#include "host_channel.h"
#include "moving_box.h"
#include "process_figures.h"
#include "test_support.h"
#include "webrtc/gst/gst_engine.h"
#include "webrtc_controller.h"
#include "x_client.h"
#include "xvfb.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <QThread>
#include <X11/Xlib.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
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

std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

long residentMb()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

// The offer with its H.264 formats (and their retransmission formats) left out.
QString withoutH264(const QString& sdp)
{
    QStringList lines = sdp.split(QStringLiteral("\r\n"));
    QStringList dropped;
    static const QRegularExpression h264(QStringLiteral("^a=rtpmap:(\\d+) H264/"));
    for (const QString& line : lines) {
        if (const auto m = h264.match(line); m.hasMatch())
            dropped << m.captured(1);
    }
    static const QRegularExpression apt(QStringLiteral("^a=fmtp:(\\d+) apt=(\\d+)$"));
    for (const QString& line : lines) {
        if (const auto m = apt.match(line); m.hasMatch() && dropped.contains(m.captured(2)))
            dropped << m.captured(1);
    }
    QStringList kept;
    for (const QString& line : lines) {
        static const QRegularExpression attribute(QStringLiteral("^a=(rtpmap|fmtp|rtcp-fb):(\\d+) "));
        if (const auto m = attribute.match(line); m.hasMatch() && dropped.contains(m.captured(2)))
            continue;
        if (line.startsWith(QLatin1String("m=video "))) {
            QStringList words = line.split(u' ');
            QStringList formats = words.mid(0, 3);
            for (int i = 3; i < words.size(); ++i) {
                if (!dropped.contains(words[i]))
                    formats << words[i];
            }
            kept << formats.join(u' ');
            continue;
        }
        kept << line;
    }
    return kept.join(QStringLiteral("\r\n"));
}

bool gVp8Only = false;

// Runs the event loop for `duration` without polling, so this process's CPU figures are the
// session's own.
void idle(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Session {
    PeerConnectionPtr pc;
    RtpSenderPtr sender;
    MediaStreamPtr stream;
    QString offer;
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
Session answer(Engine& engine, WebRtcController& controller, double* offerToAnswerMs, Json iceServers = Json::array(),
               bool sessionRule = false)
{
    const QString offer = gVp8Only ? withoutH264(controller.createOffer()) : controller.createOffer();
    QElapsedTimer clock;
    clock.start();
    Session s;
    s.offer = offer;
    s.pc = run(engine.createPeerConnection(Json{{"iceServers", iceServers}, {"sdpSemantics", "unified-plan"}}));
    bool external = false;
    int candidates = 0;
    s.pc->onIceCandidate = [&](const QString& c) {
        candidates += c.isEmpty() ? 0 : 1;
        external = external || c.contains(QLatin1String(" typ srflx")) || c.contains(QLatin1String(" typ relay"));
    };
    s.stream = run(engine.screenMedia(Json{
        {"video", {{"deviceId", {{"exact", "screen:0"}}}, {"mandatory", {{"frameRate", 30.0}}}}}, {"audio", false}}));
    s.sender = run(s.pc->addTrack(s.stream->videoTracks().at(0), s.stream));
    setDivisor(s.sender, 1.0);
    run(s.pc->setRemoteDescription(SessionDescription{offer, QStringLiteral("offer")}));
    const SessionDescription local = run(s.pc->createAnswer());
    run(s.pc->setLocalDescription(local));
    if (sessionRule) {
        // The screen session's rule: until an external candidate or the end of gathering, then
        // the grace for late candidates, overlapping the first size probe of the screen.
        waitUntil([&] { return external || s.pc->iceGatheringState() == QLatin1String("complete"); }, 12s);
        if (candidates > 0)
            spin(800ms);
    } else {
        waitUntil([&] { return s.pc->iceGatheringState() == QLatin1String("complete"); }, 12s);
    }
    s.pc->onIceCandidate = {};
    const QString sdp = s.pc->localDescription()->sdp;
    *offerToAnswerMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    s.answer = sdp;
    return s;
}

// One flip of the screen: when it was made, when the agent's stages passed the changed frame,
// and when the browser received, decoded and showed it.
struct Flip {
    double flippedAt = 0;
    bench::FrameStages stages;
    Json shown; // the browser's timing of the first frame with the new colour, null if none
    // To the frame's hand-over to the compositor (presentationTime): never before it was decoded.
    // The page's frame callback time ("now"), which the figures before used, is the start of the
    // display frame that shows it and can fall before the hand-over, even before the flip.
    double total() const { return shown.is_object() ? shown.value("presented", 0.0) - flippedAt : -1; }
    double callbackTotal() const { return shown.is_object() ? shown.value("shown", 0.0) - flippedAt : -1; }
};

// Covers the screen with `colour` and follows the change to the browser. The browser waits and
// the stage stamps are armed before the screen changes.
Flip flipTo(XClient& x, WebRtcController& controller, int width, int height, std::uint32_t colour,
            unsigned long* window)
{
    Flip flip;
    const int request = controller.startWaitForColourFrame(width / 4, height / 4, colour, 10s);
    spin(50ms); // the page is waiting before the screen changes
    bench::FrameStageStamps::instance().expect(480, 270, colour);
    const unsigned long next = x.addWindow(0, 0, width, height, colour);
    x.sync();
    flip.flippedAt = nowEpochMs();
    flip.shown = controller.finishWaitForColourFrame(request, 10s);
    flip.stages = bench::FrameStageStamps::instance().take();
    if (*window)
        x.removeWindow(*window);
    *window = next;
    return flip;
}

// Flips the screen between black and white `flips` times, `gap` apart.
std::vector<Flip> glassToGlass(XClient& x, WebRtcController& controller, int width, int height, int flips,
                               std::chrono::milliseconds gap = 200ms)
{
    std::vector<Flip> result;
    unsigned long window = x.addWindow(0, 0, width, height, 0x000000);
    controller.waitForColour(width / 4, height / 4, 0x000000, 10s);
    for (int i = 0; i < flips; ++i) {
        result.push_back(flipTo(x, controller, width, height, i % 2 ? 0x000000 : 0xffffff, &window));
        spin(gap);
    }
    x.removeWindow(window);
    return result;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double percentile90(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * 9 / 10)];
}

// Medians of every stage over the flips whose stages were all seen.
void printStages(const std::vector<Flip>& flips)
{
    struct Stage {
        const char* label;
        std::vector<double> values;
    };
    std::vector<Stage> stages = {{"X change -> captured (damage, copy)", {}},
                                 {"captured -> converted and dequeued", {}},
                                 {"dequeued -> encoded", {}},
                                 {"encoded -> last packet payloaded", {}},
                                 {"payloaded -> on the wire (RTP, SRTP)", {}},
                                 {"on the wire -> last packet in the browser", {}},
                                 {"received -> decoded (processingDuration)", {}},
                                 {"decoded -> handed to the compositor", {}}};
    int complete = 0;
    for (const Flip& f : flips) {
        const bench::FrameStages& s = f.stages;
        if (qEnvironmentVariableIsSet("WEBRTC_BENCH_EVERY_FLIP"))
            std::printf("debug %.1f %.1f %.1f %.1f %.1f | recv %.1f proc %.1f exp %.1f pres %.1f shown %.1f\n",
                        s.captured - f.flippedAt, s.converted - f.flippedAt, s.encoded - f.flippedAt,
                        s.payloaded - f.flippedAt, s.sent - f.flippedAt, f.shown.value("received", 0.0) - f.flippedAt,
                        f.shown.value("processing", 0.0), f.shown.value("expected", 0.0) - f.flippedAt,
                        f.shown.value("presented", 0.0) - f.flippedAt, f.shown.value("shown", 0.0) - f.flippedAt);
        if (!f.shown.is_object() || !s.captured || !s.converted || !s.encoded || !s.payloaded || !s.sent)
            continue;
        const double received = f.shown.value("received", 0.0);
        const double decoded = received + f.shown.value("processing", 0.0);
        const double presented = f.shown.value("presented", 0.0);
        const double values[] = {s.captured - f.flippedAt, s.converted - s.captured, s.encoded - s.converted,
                                 s.payloaded - s.encoded,  s.sent - s.payloaded,     received - s.sent,
                                 decoded - received,       presented - decoded};
        for (std::size_t i = 0; i < stages.size(); ++i)
            stages[i].values.push_back(values[i]);
        ++complete;
    }
    std::printf("  stages, median of %d flips with every stage seen:\n", complete);
    for (const Stage& stage : stages)
        std::printf("    %-46s %6.1f ms (p90 %.1f)\n", stage.label, median(stage.values), percentile90(stage.values));
}

std::vector<double> totals(const std::vector<Flip>& flips)
{
    std::vector<double> values;
    for (const Flip& f : flips) {
        if (f.total() >= 0)
            values.push_back(f.total());
    }
    return values;
}

std::vector<double> callbackTotals(const std::vector<Flip>& flips)
{
    std::vector<double> values;
    for (const Flip& f : flips) {
        if (f.shown.is_object())
            values.push_back(f.callbackTotal());
    }
    return values;
}

void printDelays(const char* label, const std::vector<Flip>& flips)
{
    const std::vector<double> d = totals(flips);
    if (d.empty()) {
        std::printf("%-44s no flip was seen\n", label);
        return;
    }
    const std::vector<double> callback = callbackTotals(flips);
    std::printf("%-44s median %.0f ms, p90 %.0f ms, min %.0f ms (%zu of %zu flips); frame callback time: "
                "median %.0f ms\n",
                label, median(d), percentile90(d), *std::min_element(d.begin(), d.end()), d.size(), flips.size(),
                median(callback));
    printStages(flips);
}

// The header extensions of the first video section ("a=extmap:..." values).
QStringList videoExtensions(const QString& sdp)
{
    QStringList found;
    bool video = false;
    for (const QString& line : sdp.split(QStringLiteral("\r\n"))) {
        if (line.startsWith(QLatin1String("m=")))
            video = !found.isEmpty() ? false : line.startsWith(QLatin1String("m=video"));
        else if (video && line.startsWith(QLatin1String("a=extmap:")))
            found << line.mid(9);
    }
    return found;
}

// Last session's figures on this machine class, for the summary.
struct Baseline {
    double fps, cpu, overBare, glassMs, still1to11, still11to21;
    const char* firstChange;
};
constexpr Baseline kBaselineH264{29.3, 41, 1.09, 241, 6.5, 2.5, "75-753 ms"};
constexpr Baseline kBaselineVp8{27.7, 43, 1.01, 180, 8.7, 3.4, "80 ms"};

} // namespace

int main(int argc, char** argv)
{
    XInitThreads();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 30;
    bool latencyOnly = false;
    for (int i = 2; i < argc; ++i) {
        gVp8Only = gVp8Only || std::string(argv[i]) == "vp8";
        latencyOnly = latencyOnly || std::string(argv[i]) == "latency";
    }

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

    std::printf("WebRTC screen session, 1920x1080 Xvfb, headless Chromium, %s; %d cores, load %s\n",
                gVp8Only ? "VP8 (offer without H.264)" : "the codec the offer allows", QThread::idealThreadCount(),
                loadAverage().c_str());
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
    std::printf("%-44s %.0f ms (first session of the process: %.0f ms), codec %s\n", "offer to answer with candidates",
                offerMs, firstOfferMs, s.answer.contains(QLatin1String("H264/90000")) ? "H.264" : "VP8");
    std::printf("%-44s %.0f ms (%dx%d)\n", "answer in the browser to first shown frame", firstFrameMs, size.width(),
                size.height());
    std::printf("%-44s %s\n", "video header extensions offered",
                videoExtensions(s.offer).join(QStringLiteral(", ")).toUtf8().constData());
    std::printf("%-44s %s\n", "video header extensions answered",
                videoExtensions(s.answer).join(QStringLiteral(", ")).toUtf8().constData());

    // The stage stamps hook every pad push: installed only now, on a still screen (nothing in the
    // encoder), so the streaming figures above and below are the session's own.
    const auto installStamps = [] {
        spin(1s);
        bench::FrameStageStamps::instance();
    };
    if (latencyOnly) {
        installStamps();
        printDelays("glass to glass at 1920x1080", glassToGlass(x, controller, 1920, 1080, 20));
        return 0;
    }

    bench::MovingBox mover(x);
    mover.start();
    spin(2s);
    const int decodedBefore = controller.inboundVideo().value("framesDecoded", 0);
    const double cpuBefore = bench::cpuSeconds();
    QElapsedTimer streaming;
    streaming.start();
    long peakRss = 0;
    while (streaming.elapsed() < seconds * 1000) {
        idle(1s);
        peakRss = std::max(peakRss, residentMb());
    }
    const double elapsed = static_cast<double>(streaming.nsecsElapsed()) / 1e9;
    const Json inbound = controller.inboundVideo();
    const int decoded = inbound.value("framesDecoded", 0) - decodedBefore;
    const double cpu = (bench::cpuSeconds() - cpuBefore) / elapsed * 100.0;
    mover.stop();
    std::printf("%-44s %.1f fps over %.0f s (%dx%d, %d lost packets)\n", "decoded frame rate, moving box",
                decoded / elapsed, elapsed, inbound.value("frameWidth", 0), inbound.value("frameHeight", 0),
                inbound.value("packetsLost", 0));
    std::printf("%-44s %.0f %% of one core, RSS %ld MB (peak %ld MB)\n", "this process while streaming", cpu,
                residentMb(), peakRss);

    // The same capture, conversion and encoder settings in a bare gst-launch-1.0 pipeline.
    const bool h264 = s.answer.contains(QLatin1String("H264/90000"));
    const QString encoder =
        h264 ? QStringLiteral("x264enc speed-preset=ultrafast tune=zerolatency pass=cbr threads=4 "
                              "key-int-max=90 bitrate=8000 ! video/x-h264,profile=constrained-baseline")
             : QStringLiteral(
                   "vp8enc deadline=1 cpu-used=8 threads=1 end-usage=cbr lag-in-frames=0 target-bitrate=8000000");
    const QString pipeline = QStringLiteral("ximagesrc display-name=%1 use-damage=0 show-pointer=1 ! "
                                            "video/x-raw,framerate=30/1 ! queue leaky=downstream max-size-buffers=2 ! "
                                            "videoconvert n-threads=4 ! video/x-raw,format=I420 ! %2 ! fakesink")
                                 .arg(QString::fromStdString(xvfb.display()), encoder);
    QProcess bare;
    bare.start(QStringLiteral("gst-launch-1.0"), QProcess::splitCommand(QStringLiteral("-q ") + pipeline));
    bare.waitForStarted();
    spin(2s);
    const double bareBefore = bench::cpuSecondsOf(bare.processId());
    QElapsedTimer bareClock;
    bareClock.start();
    idle(std::chrono::seconds(std::min(seconds, 15)));
    const double bareCpu = (bench::cpuSecondsOf(bare.processId()) - bareBefore) /
                           (static_cast<double>(bareClock.nsecsElapsed()) / 1e9) * 100;
    bare.kill();
    bare.waitForFinished();
    mover.start(); // the bare pipeline ran beside the session: the session's figure is the one above
    std::printf("%-44s %.0f %% of one core (agent / bare = %.2f)\n", "bare gst-launch-1.0, same settings", bareCpu,
                bareCpu > 0 ? cpu / bareCpu : 0.0);
    mover.stop();

    installStamps();

    // A still screen: after a change, this process's CPU from 1 s to 11 s with nothing moving,
    // then the next change's delay to the browser; three times, the last one also from 11 s to
    // 21 s (a screen left alone).
    // Frames out of the encoder stage, and how many of them were a still screen's key frame sent
    // again instead of encoded again.
    const auto framesEncoded = [&] {
        for (const Json& r : run(s.pc->stats())) {
            if (r.value("type", "") == "outbound-rtp")
                return std::pair<int, int>(r.value("framesEncoded", 0), r.value("keyFramesResent", 0));
        }
        return std::pair<int, int>(0, 0);
    };
    const auto stillWindow = [&](const char* label) {
        const auto [encodedBefore, resentBefore] = framesEncoded();
        const double stillBefore = bench::cpuSeconds();
        QElapsedTimer still;
        still.start();
        idle(10s);
        const double stillSeconds = static_cast<double>(still.nsecsElapsed()) / 1e9;
        const double percent = (bench::cpuSeconds() - stillBefore) / stillSeconds * 100;
        const auto [encoded, resent] = framesEncoded();
        std::printf("%-44s %.1f %% of one core, %d frames sent in %.0f s (%d of them a key frame sent again)\n", label,
                    percent, encoded - encodedBefore, stillSeconds, resent - resentBefore);
        return percent;
    };
    std::vector<double> still1to11;
    double still11to21 = -1;
    std::vector<Flip> firstChanges;
    {
        unsigned long window = 0;
        firstChanges.push_back(flipTo(x, controller, 1920, 1080, 0x000000, &window));
        for (int round = 0; round < 3; ++round) {
            idle(1s);
            still1to11.push_back(stillWindow("this process, still screen, 1 s to 11 s"));
            if (round == 2)
                still11to21 = stillWindow("this process, still screen, 11 s to 21 s");
            const Flip next = flipTo(x, controller, 1920, 1080, round % 2 ? 0x000000 : 0xffffff, &window);
            std::printf("%-44s %.0f ms\n",
                        round == 2 ? "first change after 21 s of still screen"
                                   : "first change after 11 s of still screen",
                        next.total());
            firstChanges.push_back(next);
        }
        x.removeWindow(window);
        firstChanges.erase(firstChanges.begin()); // that one followed the moving box
        printStages(firstChanges);
    }

    // Each flip below comes after a still moment of 200 ms: the first changed frame's delay.
    const Json beforeFlips = controller.inboundVideo();
    const std::vector<Flip> fullSize = glassToGlass(x, controller, 1920, 1080, 20);
    printDelays("glass to glass at 1920x1080", fullSize);
    const Json afterFlips = controller.inboundVideo();
    const auto delta = [&](const char* key) { return afterFlips.value(key, 0.0) - beforeFlips.value(key, 0.0); };
    const double frames = std::max(1.0, delta("framesDecoded"));
    const double emitted = std::max(1.0, delta("jitterBufferEmittedCount"));
    std::printf("%-44s jitter buffer %.1f ms (target %.1f, minimum %.1f), decode %.1f ms, processing %.1f ms, "
                "assembly %.1f ms per frame (%.0f frames)\n",
                "  browser's getStats over the flips", delta("jitterBufferDelay") * 1000 / emitted,
                delta("jitterBufferTargetDelay") * 1000 / emitted, delta("jitterBufferMinimumDelay") * 1000 / emitted,
                delta("totalDecodeTime") * 1000 / frames, delta("totalProcessingDelay") * 1000 / frames,
                delta("totalAssemblyTime") * 1000 / frames, frames);
    setDivisor(s.sender, 2.0);
    controller.waitForFrameSize(QSize(960, 540));
    printDelays("glass to glass at 960x540 (divisor 2)", glassToGlass(x, controller, 960, 540, 20));

    // Every figure of the live-session goals beside last session's.
    const Baseline& before = h264 ? kBaselineH264 : kBaselineVp8;
    const std::vector<double> firstTotals = totals(firstChanges);
    const double bareRatio = bareCpu > 0 ? cpu / bareCpu : 0.0;
    std::printf("\nsummary (%s, load now %s)\n", h264 ? "H.264" : "VP8", loadAverage().c_str());
    std::printf("  %-38s %-12s %-22s %s\n", "figure", "goal", "now", "before");
    std::printf("  %-38s %-12s %-22.1f %.1f\n", "decoded fps, moving 1080p", ">= 29", decoded / elapsed, before.fps);
    std::printf("  %-38s %-12s %-22.0f %.0f\n", "agent CPU %, moving 1080p", "<= 40", cpu, before.cpu);
    std::printf("  %-38s %-12s %-22.2f %.2f\n", "agent / bare gst-launch", "<= 1.15", bareRatio, before.overBare);
    std::printf("  %-38s %-12s %-22s %.0f (callback)\n", "glass to glass median ms, 1080p", "<= 80",
                QStringLiteral("%1 (callback %2)")
                    .arg(median(totals(fullSize)), 0, 'f', 0)
                    .arg(median(callbackTotals(fullSize)), 0, 'f', 0)
                    .toUtf8()
                    .constData(),
                before.glassMs);
    std::printf("  %-38s %-12s %-22s %.1f\n", "still screen CPU %, 1-11 s (3 runs)", "<= 3",
                QStringLiteral("%1 / %2 / %3")
                    .arg(still1to11[0], 0, 'f', 1)
                    .arg(still1to11[1], 0, 'f', 1)
                    .arg(still1to11[2], 0, 'f', 1)
                    .toUtf8()
                    .constData(),
                before.still1to11);
    std::printf("  %-38s %-12s %-22.1f %.1f\n", "still screen CPU %, 11-21 s", "<= 3", still11to21, before.still11to21);
    QStringList firstText;
    for (double t : firstTotals)
        firstText << QString::number(t, 'f', 0);
    std::printf("  %-38s %-12s %-22s %s\n", "first change after still, ms", "<= 100",
                firstText.join(QStringLiteral(" / ")).toUtf8().constData(), before.firstChange);

    run(s.pc->close());
    s = {};
    spin(200ms);

    // Offer to answer when the offer's STUN server does not answer (nothing listens there).
    double unansweredMs = 0;
    Session unanswered =
        answer(*engine, controller, &unansweredMs, Json::array({{{"urls", "stun:127.0.0.1:9"}}}), true);
    run(unanswered.pc->close());
    unanswered = {};
    double plainMs = 0;
    Session plain = answer(*engine, controller, &plainMs, Json::array(), true);
    run(plain.pc->close());
    plain = {};
    std::printf("%-44s %.0f ms (no STUN server: %.0f ms)\n", "offer to answer, STUN server not answering", unansweredMs,
                plainMs);
    spin(200ms);
    std::printf("%-44s %ld MB\n", "RSS after close (malloc_trim)", residentMb());
    return 0;
}
