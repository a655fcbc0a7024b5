// Still-picture capture under Wayland against a bare JPEG encode of the same frame: headless sway
// with one 1920 x 1080 output filled by the test client, the picture copied by the compositor
// (wlr screencopy) and encoded as the host does it. Run as root (sway runs as an unprivileged
// user) or as a user that may start sway.
#include "backends/wayland/screen_copier.h"
#include "backends/wayland/still_capturer.h"
#include "backends/wayland/wayland_connection.h"
#include "backends/x11/jpeg_encoder.h"
#include "backends/x11/parallel_bands.h"
#include "sway_session.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

using namespace lumivo;

std::unique_ptr<test::SwaySession> g_session;

void stillCapture(benchmark::State& state)
{
    host::wayland::StillCapturer capturer(g_session->socketPath());
    for (auto _ : state) {
        const Json picture = capturer.capture(host::x11::CaptureRequest{1.0, 1});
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
    const host::x11::FrameView frame{pixels.data(), copy->frame.width, copy->frame.height, copy->frame.stride};
    host::x11::ParallelBands bands;
    host::x11::JpegEncoder encoder(&bands);
    for (auto _ : state)
        benchmark::DoNotOptimize(encoder.encode(frame));
}
BENCHMARK(bareEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    g_session = std::make_unique<test::SwaySession>(std::vector<test::SwayOutput>{{0, 0, 1920, 1080}});
    g_session->startClient();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_session.reset();
    return 0;
}
