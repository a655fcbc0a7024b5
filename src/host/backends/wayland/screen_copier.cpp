#include "screen_copier.h"

#include "wayland_connection.h"
#include "wlr-screencopy-unstable-v1-client.h"

#include <cstring>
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

struct FrameHandle {
    zwlr_screencopy_frame_v1* frame;
    ~FrameHandle() { zwlr_screencopy_frame_v1_destroy(frame); }
};

} // namespace

std::optional<ScreenCopier::Copy> ScreenCopier::copy(wl_output* output, bool onDamage, int timeoutMs)
{
    m_timedOut = false;
    zwlr_screencopy_manager_v1* manager = m_connection.screencopy();
    if (!manager || !output)
        return std::nullopt;
    FrameState state;
    FrameHandle handle{zwlr_screencopy_manager_v1_capture_output(manager, 1, output)};
    zwlr_screencopy_frame_v1_add_listener(handle.frame, &kFrameListener, &state);
    // Version 3 lists every buffer kind and ends the list; before it the one buffer event is all.
    const bool listEnds = zwlr_screencopy_frame_v1_get_version(handle.frame) >= 3;
    const bool described = m_connection.dispatchUntil(
        [&] { return state.failed || (listEnds ? state.bufferDone : state.format.has_value()); }, kFrameTimeoutMs);
    if (!described || state.failed || !state.format)
        return std::nullopt;
    wl_buffer* buffer = m_buffer.ensure(m_connection.shm(), *state.format, state.width, state.height, state.stride);
    if (!buffer)
        return std::nullopt;
    const bool withDamage = onDamage && zwlr_screencopy_frame_v1_get_version(handle.frame) >= 2;
    if (withDamage)
        zwlr_screencopy_frame_v1_copy_with_damage(handle.frame, buffer);
    else
        zwlr_screencopy_frame_v1_copy(handle.frame, buffer);
    if (!m_connection.dispatchUntil([&] { return state.ready || state.failed; }, timeoutMs) || !state.ready) {
        m_timedOut = !state.failed && m_connection.alive();
        return std::nullopt;
    }

    x11::FrameView frame{m_buffer.pixels(), state.width, state.height, state.stride};
    if (state.yInvert || isRgbx(*state.format)) {
        // Rows top first and blue first, as the encoder reads them.
        const std::size_t rowBytes = static_cast<std::size_t>(state.width) * 4;
        m_converted.resize(rowBytes * static_cast<std::size_t>(state.height));
        for (int y = 0; y < state.height; ++y) {
            const std::uint8_t* from = frame.row(state.yInvert ? state.height - 1 - y : y);
            std::uint8_t* to = m_converted.data() + rowBytes * static_cast<std::size_t>(y);
            if (isRgbx(*state.format)) {
                for (int x = 0; x < state.width; ++x) {
                    to[4 * x] = from[4 * x + 2];
                    to[4 * x + 1] = from[4 * x + 1];
                    to[4 * x + 2] = from[4 * x];
                    to[4 * x + 3] = 0xff;
                }
            } else {
                std::memcpy(to, from, rowBytes);
            }
        }
        frame = x11::FrameView{m_converted.data(), state.width, state.height, static_cast<int>(rowBytes)};
        if (state.yInvert) {
            for (DamageRect& rect : state.damage)
                rect.y = state.height - rect.y - rect.height;
        }
    }
    return Copy{frame, withDamage ? std::move(state.damage) : std::vector<DamageRect>{}};
}

} // namespace lumivo::host::wayland
