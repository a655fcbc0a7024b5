#pragma once
// One still picture of one display: the monitor's pixels with the pointer drawn in, scaled, as
// JPEG, with the map captureScreen answers. Owns its own X connection; used by one thread only.
#include "base/json.h"
#include "capture_request.h"
#include "frame_scaler.h"
#include "jpeg_encoder.h"
#include "parallel_bands.h"
#include "screen_grabber.h"
#include "x11_connection.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumivo::host::x11 {

class CursorReader;
class MonitorReader;

class ScreenCapturer {
public:
    explicit ScreenCapturer(const std::string& displayName);
    ~ScreenCapturer();
    ScreenCapturer(const ScreenCapturer&) = delete;
    ScreenCapturer& operator=(const ScreenCapturer&) = delete;

    bool connected() const { return static_cast<bool>(m_display); }

    // The capture map, or null for every failure (display below 1, no displays, X or encoder failure).
    Json capture(const CaptureRequest& request);

private:
    struct PixelArea {
        int x, y, width, height;
    };
    // The monitor's pixels, from the grab asked for early when it covers the right area.
    std::optional<FrameView> grabMonitor(const PixelArea& monitor, const ScreenGrabber::Question& early);

    DisplayHandle m_display;
    std::unique_ptr<MonitorReader> m_monitors;
    std::unique_ptr<ScreenGrabber> m_grabber;
    std::unique_ptr<CursorReader> m_cursor;
    ParallelBands m_bands;
    FrameScaler m_scaler{&m_bands};
    JpegEncoder m_encoder{&m_bands};
    std::vector<std::uint8_t> m_padded;
    std::optional<PixelArea> m_lastArea; // the root area grabbed last time
};

} // namespace lumivo::host::x11
