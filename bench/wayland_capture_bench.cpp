// Still-picture capture under Wayland against a bare JPEG encode of the same frame: headless sway
// with one 1920 x 1080 output filled by the test client, the picture copied by the compositor
// (wlr screencopy) and encoded as the host does it. Then the live source: the cost of a still
// screen and the frame rate of a moving one. Run as root (sway runs as an unprivileged
// user) or as a user that may start sway.
#include "backends/common/jpeg_encoder.h"
#include "backends/common/parallel_bands.h"
#include "backends/wayland/live_screen_copy.h"
#include "backends/wayland/screen_copier.h"
#include "backends/wayland/still_capturer.h"
#include "backends/wayland/wayland_connection.h"
#include "process_figures.h"
#include "sway_session.h"

#include <QCoreApplication>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <functional>
#include <gst/gst.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace lumivo;
using bench::cpuSeconds;

std::unique_ptr<test::SwaySession> g_session;

void stillCapture(benchmark::State& state)
{
    host::wayland::StillCapturer capturer(g_session->socketPath());
    for (auto _ : state) {
        const Json picture = capturer.capture(host::CaptureRequest{1.0, 1});
        if (!picture.is_object())
            state.SkipWithError("capture failed");
        benchmark::DoNotOptimize(picture);
    }
}
BENCHMARK(stillCapture)->Unit(benchmark::kMillisecond)->UseRealTime();

void bareEncode(benchmark::State& state)
{
    // The same frame, copied once, then only encoded with the same settings and threads.
    auto connection = host::wayland::WaylandConnection::connect(g_session->socketPath());
    host::wayland::ScreenCopier copier(*connection);
    const auto copy = copier.copy(connection->orderedOutputs().front()->output);
    if (!copy) {
        state.SkipWithError("copy failed");
        return;
    }
    std::vector<std::uint8_t> pixels(copy->frame.pixels, copy->frame.pixels + copy->frame.stride * copy->frame.height);
    const host::FrameView frame{pixels.data(), copy->frame.width, copy->frame.height, copy->frame.stride};
    host::ParallelBands bands;
    host::JpegEncoder encoder(&bands);
    for (auto _ : state)
        benchmark::DoNotOptimize(encoder.encode(frame));
}
BENCHMARK(bareEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

// The live source into a fakesink: the share of a core a still screen costs, and the frame rate
// while the client repaints as fast as it can.
void liveScreen()
{
    host::wayland::LiveScreenCopyFactory factory(g_session->socketPath());
    const auto screen = factory.open();
    screen->setPeerHoldsSparseFrames(false);
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(sink, "sync", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), GST_ELEMENT(gst_object_ref(screen->element())), sink, nullptr);
    gst_element_link(screen->element(), sink);
    std::atomic<int> frames{0};
    GstPad* pad = gst_element_get_static_pad(screen->element(), "src");
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo*, gpointer data) {
            ++*static_cast<std::atomic<int>*>(data);
            return GST_PAD_PROBE_OK;
        },
        &frames, nullptr);
    gst_object_unref(pad);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    std::this_thread::sleep_for(std::chrono::seconds(2)); // the first frames

    const auto measure = [&](const char* what, const std::function<void()>& during) {
        const int framesBefore = frames;
        const double cpuBefore = cpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        during();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("live %s: %.1f frames/s, %.1f %% of a core (this process: source, sink and the client's driver)\n",
                    what, (frames - framesBefore) / wall, 100.0 * (cpuSeconds() - cpuBefore) / wall);
    };
    measure("still screen, 10 s", [] { std::this_thread::sleep_for(std::chrono::seconds(10)); });
    measure("moving (the client repaints 1080p in a loop), 5 s", [] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            g_session->tellClient(QStringLiteral("flip"));
            g_session->nextLine(QStringLiteral("flipped"));
        }
    });
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    g_session = std::make_unique<test::SwaySession>(std::vector<test::SwayOutput>{{0, 0, 1920, 1080}});
    g_session->startClient();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    liveScreen();
    g_session.reset();
    return 0;
}
