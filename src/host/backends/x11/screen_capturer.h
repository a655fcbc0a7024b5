#pragma once
// One still picture of one display: the monitor's pixels with the pointer drawn in, scaled, as
// JPEG, with the map captureScreen answers. Owns its own X connection; used by one thread only.
#include "../common/capture_request.h"
#include "../common/frame_scaler.h"
#include "../common/jpeg_encoder.h"
#include "../common/parallel_bands.h"
#include "base/json.h"
#include "screen_grabber.h"
#include "x11_connection.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumivo::host::x11 {

class ArrivingRows;
class CursorReader;
struct CursorImage;
class MonitorReader;

class ScreenCapturer {
public:
    explicit ScreenCapturer(const std::string& displayName);
    ~ScreenCapturer();
    ScreenCapturer(const ScreenCapturer&) = delete;
    ScreenCapturer& operator=(const ScreenCapturer&) = delete;

    bool connected() const { return static_cast<bool>(m_display); }

    // The capture map, or null for every failure (no displays, X or encoder failure). Display 0 or
    // below is the whole desktop, the bounding box of every monitor.
    Json capture(const CaptureRequest& request);

private:
    struct PixelArea {
        int x, y, width, height;
    };
    // The part of the monitor inside the root window.
    PixelArea inRoot(const PixelArea& monitor) const;
    // The monitor's pixels, grabbed at once (the part outside the root window black).
    std::optional<FrameView> grabMonitor(const PixelArea& monitor);
    // The picture scaled to `size` and encoded; with `arriving`, each strip waits for its rows.
    std::optional<std::vector<std::uint8_t>> encode(const FrameView& frame, PixelSize size, ArrivingRows* arriving);
    // The picture encoded from the early grab while its pieces arrive; none (the early grab
    // dropped) when that grab is not of this monitor or failed.
    std::optional<std::vector<std::uint8_t>> encodeArriving(const PixelArea& monitor,
                                                            const ScreenGrabber::Question& early,
                                                            const std::optional<CursorImage>& cursor, PixelSize size);

    DisplayHandle m_display;
    std::unique_ptr<MonitorReader> m_monitors;
    std::unique_ptr<ScreenGrabber> m_grabber;
    std::unique_ptr<CursorReader> m_cursor;
    ParallelBands m_bands;
    FrameScaler m_scaler{&m_bands};
    JpegEncoder m_encoder{&m_bands};
    std::vector<std::uint8_t> m_padded;
    std::optional<PixelArea> m_lastArea; // the root area grabbed last time, when it was a whole monitor
    // Pieces the early grab comes in for each band thread: enough for a strip near the top to
    // start while the rest is still being copied.
    static constexpr int kPiecesPerBand = 2;
};

} // namespace lumivo::host::x11
