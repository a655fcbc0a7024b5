#include "live_screen_copy.h"

#include "../common/display_layout.h"
#include "../common/frame_scaler.h"
#include "../common/live_appsrc.h"
#include "screen_copier.h"
#include "wayland_connection.h"

#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace lumivo::host::wayland {

namespace {

// With nothing changing, the last picture goes out again this often: the encoder makes it a key
// frame, which heals a picture a lost packet broke.
constexpr gint64 kRepeatUs = 3'000'000;
// For a peer that holds sparse frames back: for this long after a change the picture repeats
// this often (10 frames a second).
constexpr gint64 kBusyUs = 5'000'000;
constexpr gint64 kBusyRepeatUs = 100'000;
// A compositor that cannot be reached is tried again after this long.
constexpr int kReconnectMs = 1000;
// The longest one output's wait for a change lasts before the others get their turn (and a
// frame request or a stop is noticed).
constexpr int kMaxWaitMs = 50;

gint64 now()
{
    return g_get_monotonic_time();
}

struct Layout {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Layout&) const = default;
};

// The bounding box of every output (what display 0 stands for), in whole pixels as outputs are.
Layout layoutOf(const std::vector<const WaylandOutput*>& outputs)
{
    const DisplayRect all = displayRect(WaylandConnection::displayInfos(outputs), 0, DisplayRect{});
    return {static_cast<int>(all.x), static_cast<int>(all.y), static_cast<int>(all.w), static_cast<int>(all.h)};
}

class LiveScreenCopy final : public webrtc::gst::LiveScreen {
public:
    explicit LiveScreenCopy(std::string displayName) : m_displayName(std::move(displayName))
    {
        m_source = makeLiveAppSrc();
        m_thread = std::thread([this] { run(); });
    }

    ~LiveScreenCopy() override
    {
        m_stopping = true;
        m_thread.join();
        gst_object_unref(m_source);
    }

    GstElement* element() override { return m_source; }
    void setMaxFrameRate(int framesPerSecond) override { m_frameRate = std::clamp(framesPerSecond, 1, 60); }
    void requestFrame() override { m_frameWanted = true; }
    void setPeerHoldsSparseFrames(bool holds) override { m_busyRepeats = holds; }
    void restart() override { m_restart = true; }
    quint64 captureStarts() const override { return m_starts; }

private:
    void run()
    {
        while (!m_stopping) {
            m_restart = false;
            auto connection = WaylandConnection::connect(m_displayName);
            if (!connection || !connection->missingForPictures().empty()) {
                for (int waited = 0; waited < kReconnectMs && !m_stopping; waited += kMaxWaitMs)
                    std::this_thread::sleep_for(std::chrono::milliseconds(kMaxWaitMs));
                continue;
            }
            ++m_starts;
            capture(*connection);
        }
    }

    // Copies an output's frame into the layout's picture at its logical place (scaled there when
    // the output's pixels are not its logical size, as on a scaled HiDPI output).
    void place(const WaylandOutput& output, const FrameView& frame, const Layout& layout, FrameScaler& scaler)
    {
        FrameView source = frame;
        if (frame.width != output.width || frame.height != output.height)
            source = scaler.scale(frame, PixelSize{output.width, output.height});
        const int left = output.x - layout.x, top = output.y - layout.y;
        const int width = std::min(source.width, layout.width - left);
        const std::size_t stride = static_cast<std::size_t>(layout.width) * 4;
        for (int y = 0; y < source.height && top + y < layout.height; ++y)
            std::memcpy(m_canvas.data() + stride * (top + y) + static_cast<std::size_t>(left) * 4, source.row(y),
                        static_cast<std::size_t>(std::max(width, 0)) * 4);
    }

    // One connection's capture loop; returns when stopping, restarting or the compositor fails.
    void capture(WaylandConnection& connection)
    {
        std::map<std::uint32_t, std::unique_ptr<ScreenCopier>> copiers; // by output global
        FrameScaler scaler;
        Layout layout;
        bool dirty = true;
        gint64 lastPush = 0, lastChange = 0, lastFresh = 0;
        while (!m_stopping && !m_restart) {
            if (!connection.roundtrip())
                return;
            const auto outputs = connection.orderedOutputs();
            const Layout current = layoutOf(outputs);
            if (current.width <= 0 || current.height <= 0)
                return;
            if (!(current == layout)) {
                // Outputs came, went or moved: a new picture size, every output copied afresh.
                layout = current;
                m_canvas.assign(static_cast<std::size_t>(layout.width) * layout.height * 4, 0);
                copiers.clear();
                setBgrxCaps(m_source, layout.width, layout.height);
                dirty = true;
            }
            const gint64 interval = 1'000'000 / m_frameRate;
            // Each output waits for its next change in turn, a share of the frame time each.
            const int waitMs =
                std::clamp(static_cast<int>(interval / 1000 / static_cast<gint64>(outputs.size())), 1, kMaxWaitMs);
            for (const WaylandOutput* output : outputs) {
                auto& copier = copiers[output->globalName];
                const bool first = !copier;
                if (first)
                    copier = std::make_unique<ScreenCopier>(connection);
                const auto copy = copier->copy(output->output, !first, first ? ScreenCopier::kFrameTimeoutMs : waitMs);
                if (!copy) {
                    if (!copier->timedOut())
                        return; // the compositor failed the copy: start over
                    continue;
                }
                place(*output, copy->frame, layout, scaler);
                dirty = true;
            }

            const gint64 t = now();
            const bool busy = m_busyRepeats && t - lastChange < kBusyUs;
            const gint64 repeatUs = std::max(interval, busy ? kBusyRepeatUs : kRepeatUs);
            const bool changed = (dirty || m_frameWanted) && t >= lastFresh + interval;
            const bool repeat = t >= lastPush + repeatUs;
            if (!changed && !repeat)
                continue;
            m_frameWanted = false;
            push();
            if (changed && dirty)
                lastChange = t;
            if (changed)
                lastFresh = t;
            dirty = false;
            lastPush = t;
        }
    }

    void push()
    {
        GstBuffer* buffer = gst_buffer_new_memdup(m_canvas.data(), m_canvas.size());
        gst_app_src_push_buffer(GST_APP_SRC(m_source), buffer);
    }

    const std::string m_displayName;
    GstElement* m_source = nullptr;
    std::vector<std::uint8_t> m_canvas; // the whole layout, BGRX
    std::atomic<int> m_frameRate{30};
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_restart{false};
    std::atomic<bool> m_frameWanted{true};
    std::atomic<bool> m_busyRepeats{true};
    std::atomic<quint64> m_starts{0};
    std::thread m_thread;
};

} // namespace

bool LiveScreenCopyFactory::canCapture()
{
    const auto connection = WaylandConnection::connect(m_displayName);
    return connection && connection->missingForPictures().empty() && !connection->outputs().empty();
}

std::unique_ptr<webrtc::gst::LiveScreen> LiveScreenCopyFactory::open()
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { gst_init(nullptr, nullptr); });
    return std::make_unique<LiveScreenCopy>(m_displayName);
}

} // namespace lumivo::host::wayland
