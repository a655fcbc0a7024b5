#include "screen_copier.h"

#include "wayland_connection.h"
#include "wlr-screencopy-unstable-v1-client.h"

#include <libyuv/convert_argb.h>
#include <wayland-client.h>

namespace lumivo::host::wayland {

namespace {

struct FrameState {
    std::optional<std::uint32_t> format;
    int width = 0, height = 0, stride = 0;
    bool bufferDone = false;
    bool yInvert = false;
    bool ready = false;
    bool failed = false;
    std::vector<DamageRect> damage;
};

// Formats whose bytes are blue, green, red, unused (as the encoder reads them) or red and blue
// swapped.
bool isBgrx(std::uint32_t format)
{
    return format == WL_SHM_FORMAT_XRGB8888 || format == WL_SHM_FORMAT_ARGB8888;
}

bool isRgbx(std::uint32_t format)
{
    return format == WL_SHM_FORMAT_XBGR8888 || format == WL_SHM_FORMAT_ABGR8888;
}

const zwlr_screencopy_frame_v1_listener kFrameListener{
    [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width, std::uint32_t height,
       std::uint32_t stride) {
        auto* state = static_cast<FrameState*>(data);
        // The first usable shared-memory offer wins.
        if (state->format || !(isBgrx(format) || isRgbx(format)) || width > 16384 || height > 16384 ||
            stride > 65536 * 4)
            return;
        state->format = format;
        state->width = static_cast<int>(width);
        state->height = static_cast<int>(height);
        state->stride = static_cast<int>(stride);
    },
    [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
        static_cast<FrameState*>(data)->yInvert = flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT;
    },
    [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {
        static_cast<FrameState*>(data)->ready = true;
    },
    [](void* data, zwlr_screencopy_frame_v1*) { static_cast<FrameState*>(data)->failed = true; },
    [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t x, std::uint32_t y, std::uint32_t width,
       std::uint32_t height) {
        auto* state = static_cast<FrameState*>(data);
        // Bounded: a compositor reporting thousands of rectangles gets them merged by the reader.
        if (state->damage.size() < 256)
            state->damage.push_back(
                {static_cast<int>(x), static_cast<int>(y), static_cast<int>(width), static_cast<int>(height)});
    },
    [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {},
    [](void* data, zwlr_screencopy_frame_v1*) { static_cast<FrameState*>(data)->bufferDone = true; },
};

} // namespace

struct ScreenCopier::Pending {
    std::unique_ptr<FrameState> state = std::make_unique<FrameState>();
    zwlr_screencopy_frame_v1* frame = nullptr;
    wl_output* output = nullptr;
    bool watching = false;   // asked for the next change (not the current picture)
    bool withDamage = false; // and the compositor reports what changed
    int buffer = 0;

    ~Pending()
    {
        if (frame)
            zwlr_screencopy_frame_v1_destroy(frame);
    }
};

ScreenCopier::ScreenCopier(WaylandConnection& connection) : m_connection(connection) {}

ScreenCopier::~ScreenCopier() = default;

bool ScreenCopier::start(wl_output* output, bool onDamage)
{
    auto pending = std::make_unique<Pending>();
    pending->output = output;
    pending->frame = zwlr_screencopy_manager_v1_capture_output(m_connection.screencopy(), 1, output);
    FrameState& state = *pending->state;
    zwlr_screencopy_frame_v1_add_listener(pending->frame, &kFrameListener, &state);
    // Version 3 lists every buffer kind and ends the list; before it the one buffer event is all.
    const std::uint32_t version = zwlr_screencopy_frame_v1_get_version(pending->frame);
    const bool described = m_connection.dispatchUntil(
        [&] { return state.failed || (version >= 3 ? state.bufferDone : state.format.has_value()); }, kFrameTimeoutMs);
    if (!described || state.failed || !state.format)
        return false;
    // Watching for changes, two buffers take turns: the compositor fills one while the caller
    // still reads the other.
    pending->buffer = 1 - m_lastBuffer;
    wl_buffer* buffer =
        m_buffers[pending->buffer].ensure(m_connection.shm(), *state.format, state.width, state.height, state.stride);
    if (!buffer)
        return false;
    pending->watching = onDamage;
    pending->withDamage = onDamage && version >= 2;
    if (pending->withDamage)
        zwlr_screencopy_frame_v1_copy_with_damage(pending->frame, buffer);
    else
        zwlr_screencopy_frame_v1_copy(pending->frame, buffer);
    m_pending = std::move(pending);
    return true;
}

std::optional<ScreenCopier::Copy> ScreenCopier::copy(wl_output* output, bool onDamage, int timeoutMs)
{
    m_timedOut = false;
    if (!m_connection.screencopy() || !output)
        return std::nullopt;
    if (m_pending && (m_pending->output != output || m_pending->watching != onDamage))
        m_pending.reset();
    if (!m_pending && !start(output, onDamage)) {
        m_pending.reset();
        return std::nullopt;
    }
    // A frame asked for earlier and not answered yet stays asked for: a change that comes while
    // nobody waits is still caught.
    FrameState* watched = m_pending->state.get();
    m_connection.dispatchUntil([&] { return watched->ready || watched->failed; }, timeoutMs);
    if (!watched->ready) {
        m_timedOut = !watched->failed && m_connection.alive();
        if (!m_timedOut)
            m_pending.reset();
        return std::nullopt;
    }
    const std::unique_ptr<Pending> answered = std::move(m_pending);
    FrameState& state = *answered->state;
    const ShmBuffer& filled = m_buffers[answered->buffer];
    m_lastBuffer = answered->buffer;
    if (onDamage)
        start(output, true); // the next change is watched for while this one is handled

    FrameView frame{filled.pixels(), state.width, state.height, state.stride};
    if (state.yInvert || isRgbx(*state.format)) {
        // Rows top first and blue first, as the encoder reads them; a negative height turns the
        // picture over.
        const int rowBytes = state.width * 4;
        m_converted.resize(static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(state.height));
        const int height = state.yInvert ? -state.height : state.height;
        if (isRgbx(*state.format))
            libyuv::ABGRToARGB(frame.pixels, frame.stride, m_converted.data(), rowBytes, state.width, height);
        else
            libyuv::ARGBCopy(frame.pixels, frame.stride, m_converted.data(), rowBytes, state.width, height);
        frame = FrameView{m_converted.data(), state.width, state.height, rowBytes};
        if (state.yInvert) {
            for (DamageRect& rect : state.damage)
                rect.y = state.height - rect.y - rect.height;
        }
    }
    m_last = Copy{frame, answered->withDamage ? std::move(state.damage) : std::vector<DamageRect>{}};
    m_lastOutput = output;
    return m_last;
}

std::optional<ScreenCopier::Copy> ScreenCopier::latest(wl_output* output)
{
    // With a change asked for since the last picture of this output, an unanswered request means
    // the screen is as that picture shows it: no need to wait for the compositor's next frame.
    if (m_last && m_lastOutput == output && m_pending && m_pending->watching && m_pending->output == output) {
        if (auto changed = copy(output, true, 0)) {
            changed->damage.clear();
            return changed;
        }
        if (m_timedOut) {
            Copy unchanged = *m_last;
            unchanged.damage.clear();
            return unchanged;
        }
    }
    auto current = copy(output, false);
    if (current && !start(output, true))
        m_pending.reset();
    return current;
}

} // namespace lumivo::host::wayland
