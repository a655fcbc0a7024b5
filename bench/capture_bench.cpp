// What a still picture costs on X11: (a) libturbojpeg alone encoding a 1920 x 1080 frame at
// quality 80 from its BGRX pixels, (b) the whole captureScreen call at scale 1.0 (grab, pointer,
// conversion, encode, the trip to the capture thread and back), (c) the same at scale 0.7 (with
// the scaling), (d) libturbojpeg alone encoding the frame shrunk to the size of (c). All see the
// same picture: the frame of (a) is what the private Xvfb shows. Goals: (b) <= 1.2 x (a), and
// (c) as far below 1.3 x (d) as GET /screenshot at 0.7 must be. Besides the median, the minimum
// of the repetitions: on a busy machine it is the closest to the work's own cost.
#include "backends/common/frame_scaler.h"
#include "backends/common/jpeg_encoder.h"
#include "backends/common/parallel_bands.h"
#include "backends/x11/screen_grabber.h"
#include "backends/x11/x11_host.h"
#include "channel/channel_methods.h"
#include "host_channel.h"
#include "x_client.h"
#include "xvfb.h"

#include <QCoreApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <libyuv/scale_argb.h>
#include <map>
#include <random>
#include <string>
#include <turbojpeg.h>
#include <unistd.h>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// The size captureScreen makes of 1920 x 1080 at scale 0.7.
constexpr int kScaledWidth = 1344;
constexpr int kScaledHeight = 756;

// Something like a kiosk screen: soft gradients, flat panels and lines of small dark marks (text).
std::vector<std::uint8_t> makeFrame()
{
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(kWidth) * kHeight * 4);
    std::mt19937 random(7);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t* p = &frame[(static_cast<std::size_t>(y) * kWidth + x) * 4];
            p[0] = static_cast<std::uint8_t>(80 + x * 120 / kWidth);
            p[1] = static_cast<std::uint8_t>(40 + y * 100 / kHeight);
            p[2] = static_cast<std::uint8_t>(60 + (x + y) % 64);
            p[3] = 0;
        }
    }
    const auto fill = [&](int x0, int y0, int w, int h, std::uint32_t bgr) {
        for (int y = y0; y < std::min(y0 + h, kHeight); ++y) {
            for (int x = x0; x < std::min(x0 + w, kWidth); ++x) {
                std::uint8_t* p = &frame[(static_cast<std::size_t>(y) * kWidth + x) * 4];
                p[0] = bgr & 0xff;
                p[1] = (bgr >> 8) & 0xff;
                p[2] = (bgr >> 16) & 0xff;
            }
        }
    };
    fill(100, 100, 800, 880, 0xf4f4f4);
    fill(1000, 100, 820, 400, 0x3e6ae1);
    for (int line = 0; line < 40; ++line) {
        for (int x = 130; x < 860;) {
            const int w = 4 + static_cast<int>(random() % 9);
            fill(x, 130 + line * 21, w, 12, 0x202020);
            x += w + 2 + static_cast<int>(random() % 4) * 3;
        }
    }
    return frame;
}

struct Stage {
    lumivo::test::Xvfb xvfb;
    std::vector<std::uint8_t> frame = makeFrame();
    lumivo::host::HostChannel channel;
    std::unique_ptr<lumivo::host::x11::X11Host> host;

    Stage()
    {
        showFrame();
        host = lumivo::host::x11::X11Host::open(xvfb.display());
        if (!host)
            throw std::runtime_error("cannot open " + xvfb.display());
        host->registerMethods(channel);
    }

    // The frame becomes the root window's background, so the server repaints it whatever happens.
    void showFrame()
    {
        lumivo::test::XClient client(xvfb.display());
        client.setRootPicture(frame.data(), kWidth, kHeight);
        client.warpPointer(960, 540); // -noreset keeps the background when the client goes
    }
};

Stage* stage = nullptr;

// The bare encode of the frame at its full size, or of the frame shrunk to 0.7 (area average).
void encodeOnly(benchmark::State& state, bool shrunk)
{
    std::vector<std::uint8_t> small(static_cast<std::size_t>(kScaledWidth) * kScaledHeight * 4);
    libyuv::ARGBScale(stage->frame.data(), kWidth * 4, kWidth, kHeight, small.data(), kScaledWidth * 4, kScaledWidth,
                      kScaledHeight, libyuv::kFilterBox);
    const int width = shrunk ? kScaledWidth : kWidth;
    const int height = shrunk ? kScaledHeight : kHeight;
    const std::uint8_t* pixels = shrunk ? small.data() : stage->frame.data();
    tjhandle handle = tjInitCompress();
    std::vector<unsigned char> out(tjBufSize(width, height, lumivo::host::jpegSubsampling()));
    for (auto _ : state) {
        unsigned char* buffer = out.data();
        unsigned long size = out.size();
        if (tjCompress2(handle, pixels, width, width * 4, height, TJPF_BGRX, &buffer, &size,
                        lumivo::host::jpegSubsampling(), lumivo::host::kJpegQuality,
                        lumivo::host::jpegFlags() | TJFLAG_NOREALLOC) != 0)
            state.SkipWithError("encoding failed");
        benchmark::DoNotOptimize(size);
    }
    tjDestroy(handle);
}

void captureScreen(benchmark::State& state, double scale)
{
    const lumivo::Json argument{{"scale", scale}, {"display", 1}};
    for (auto _ : state) {
        const lumivo::ChannelReply reply =
            QCoro::waitFor(stage->channel.handle(lumivo::host_method::captureScreen, argument));
        if (!reply.value.is_object())
            state.SkipWithError("captureScreen answered null");
        benchmark::DoNotOptimize(reply);
    }
}

// The parts of (b) and (c) on their own: the shared-memory copy of the screen, the shrinking to 0.7,
// and the encoder as the capture uses it (conversion by libyuv, then libturbojpeg).
void grabOnly(benchmark::State& state)
{
    Display* display = XOpenDisplay(stage->xvfb.display().c_str());
    {
        lumivo::host::x11::ScreenGrabber grabber(display);
        for (auto _ : state) {
            if (!grabber.grab(0, 0, kWidth, kHeight))
                state.SkipWithError("grab failed");
        }
    }
    XCloseDisplay(display);
}

void scaleOnly(benchmark::State& state)
{
    lumivo::host::ParallelBands bands;
    lumivo::host::FrameScaler scaler(&bands);
    const lumivo::host::FrameView frame{stage->frame.data(), kWidth, kHeight, kWidth * 4};
    for (auto _ : state)
        benchmark::DoNotOptimize(scaler.scale(frame, {kScaledWidth, kScaledHeight}));
}

void captureEncoder(benchmark::State& state)
{
    lumivo::host::ParallelBands bands;
    lumivo::host::JpegEncoder encoder(&bands);
    const lumivo::host::FrameView frame{stage->frame.data(), kWidth, kHeight, kWidth * 4};
    for (auto _ : state)
        benchmark::DoNotOptimize(encoder.encode(frame));
}

// Keeps every median the console shows, for the goal line at the end.
class MedianKeeper : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal: scripts read the figures.
    MedianKeeper() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
            if (run.aggregate_name == "min")
                minima[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
    std::map<std::string, double> minima;
};

void printRatio(const MedianKeeper& reporter, const char* label, const std::string& part, const std::string& whole,
                double goal)
{
    if (!reporter.medians.contains(part) || !reporter.medians.contains(whole))
        return; // not both run (a filter)
    const auto ratio = [&](const std::map<std::string, double>& figures) {
        const auto p = figures.find(part);
        const auto w = figures.find(whole);
        return p != figures.end() && w != figures.end() && w->second > 0 ? p->second / w->second : 0.0;
    };
    std::printf("%s: median %.2f, minimum %.2f (goal <= %.2f)\n", label, ratio(reporter.medians),
                ratio(reporter.minima), goal);
}

} // namespace

int main(int argc, char** argv)
{
    // --show_frame_on=DISPLAY: only puts the frame on another program's screen (GET /screenshot's
    // benchmark), so both benchmarks encode the same picture.
    const std::string showOn = "--show_frame_on=";
    if (argc == 2 && std::string(argv[1]).starts_with(showOn)) {
        const std::vector<std::uint8_t> frame = makeFrame();
        lumivo::test::XClient client(std::string(argv[1]).substr(showOn.size()));
        client.setRootPicture(frame.data(), kWidth, kHeight);
        client.warpPointer(960, 540);
        return 0;
    }
    QCoreApplication app(argc, argv);
    Stage theStage;
    stage = &theStage;

    const auto configure = [](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(15)->ReportAggregatesOnly(true);
        b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    };
    configure(benchmark::RegisterBenchmark("a_turbojpeg_encode_1080p_q80", encodeOnly, false));
    configure(benchmark::RegisterBenchmark("b_captureScreen_scale_1.0", captureScreen, 1.0));
    configure(benchmark::RegisterBenchmark("c_captureScreen_scale_0.7", captureScreen, 0.7));
    configure(benchmark::RegisterBenchmark("d_turbojpeg_encode_1344x756_q80", encodeOnly, true));
    configure(benchmark::RegisterBenchmark("e_part_xshm_grab_1080p", grabOnly));
    configure(benchmark::RegisterBenchmark("f_part_shrink_to_0.7", scaleOnly));
    configure(benchmark::RegisterBenchmark("g_part_capture_encoder_1080p", captureEncoder));

    benchmark::Initialize(&argc, argv);
    MedianKeeper reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    printRatio(reporter, "(b) / (a), capture at 1.0 against the bare encode", "b_captureScreen_scale_1.0",
               "a_turbojpeg_encode_1080p_q80", 1.2);
    printRatio(reporter, "(c) / (d), capture at 0.7 against the bare encode of that size", "c_captureScreen_scale_0.7",
               "d_turbojpeg_encode_1344x756_q80", 1.3);
    stage = nullptr;
    return 0;
}
