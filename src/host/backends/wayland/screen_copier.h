#pragma once
// One frame of one output copied by the compositor (wlr screencopy) into a shared-memory buffer
// that is reused from frame to frame, handed out as BGRX rows top first. The compositor draws the
// pointer in (overlay_cursor), as a screen picture must show it.
#include "../common/bgrx_frame.h"
#include "shm_buffer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct wl_output;

namespace lumivo::host::wayland {

class WaylandConnection;

struct DamageRect {
    int x = 0, y = 0, width = 0, height = 0;
};

class ScreenCopier {
public:
    explicit ScreenCopier(WaylandConnection& connection);
    ~ScreenCopier();
    ScreenCopier(const ScreenCopier&) = delete;
    ScreenCopier& operator=(const ScreenCopier&) = delete;

    struct Copy {
        FrameView frame;
        // What changed since the previous copy of this output (copy_with_damage), in buffer pixels.
        std::vector<DamageRect> damage;
    };

    // The output's current picture. With `onDamage`, the compositor answers only once something
    // changed since the last copy (which may be long: `timeoutMs` bounds the wait, and the request
    // stays open for the next call). None on failure or time-out. The frame stays valid until the
    // next call.
    std::optional<Copy> copy(wl_output* output, bool onDamage = false, int timeoutMs = kFrameTimeoutMs);
    // The output's current picture for a still capture: the last one when nothing changed since
    // (watched for between calls), else a fresh copy. None on failure.
    std::optional<Copy> latest(wl_output* output);

    // Whether the last copy() came back empty because nothing changed in time (not a failure).
    bool timedOut() const { return m_timedOut; }

    // A frame of a still output arrives within a refresh or two; a whole second means trouble.
    static constexpr int kFrameTimeoutMs = 1000;

private:
    struct Pending;
    // Asks for the output's next frame into a free buffer.
    bool start(wl_output* output, bool onDamage);

    WaylandConnection& m_connection;
    ShmBuffer m_buffers[2];
    int m_lastBuffer = 1; // the buffer of the last picture; the compositor fills the other
    std::optional<Copy> m_last;
    wl_output* m_lastOutput = nullptr;
    std::unique_ptr<Pending> m_pending;
    std::vector<std::uint8_t> m_converted;
    bool m_timedOut = false;
};

} // namespace lumivo::host::wayland
