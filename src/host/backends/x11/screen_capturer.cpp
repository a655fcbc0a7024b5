#include "screen_capturer.h"

#include "../common/display_layout.h"
#include "arriving_rows.h"
#include "cursor_overlay.h"
#include "randr_displays.h"
#include "screen_grabber.h"
#include "xfixes_cursor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumivo::host::x11 {

ScreenCapturer::ScreenCapturer(const std::string& displayName) : m_display(openDisplay(displayName))
{
    if (!m_display)
        return;
    m_monitors = std::make_unique<MonitorReader>(m_display.get());
    m_grabber = std::make_unique<ScreenGrabber>(m_display.get());
    m_cursor = std::make_unique<CursorReader>(m_display.get());
}

ScreenCapturer::~ScreenCapturer()
{
    // The grabber's shared segment must be detached while the connection is still open.
    m_grabber.reset();
    m_cursor.reset();
    m_monitors.reset();
}

ScreenCapturer::PixelArea ScreenCapturer::inRoot(const PixelArea& monitor) const
{
    const DisplayRect root = m_monitors->screen();
    const int left = std::max(monitor.x, 0);
    const int top = std::max(monitor.y, 0);
    const int right = std::min(monitor.x + monitor.width, static_cast<int>(root.w));
    const int bottom = std::min(monitor.y + monitor.height, static_cast<int>(root.h));
    return {left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

std::optional<FrameView> ScreenCapturer::grabMonitor(const PixelArea& monitor)
{
    const PixelArea area = inRoot(monitor);
    m_lastArea = std::nullopt;
    if (area.width <= 0 || area.height <= 0)
        return std::nullopt;
    auto frame = m_grabber->grab(area.x, area.y, area.width, area.height);
    if (!frame)
        return std::nullopt;
    if (frame->width == monitor.width && frame->height == monitor.height) {
        m_lastArea = area;
        return frame;
    }
    // A monitor reaching past the root window: what lies outside is black, the picture keeps the
    // monitor's size.
    const int stride = monitor.width * 4;
    m_padded.assign(static_cast<std::size_t>(stride) * monitor.height, 0);
    FrameView padded{m_padded.data(), monitor.width, monitor.height, stride};
    for (int y = 0; y < frame->height; ++y)
        std::memcpy(padded.row(area.y - monitor.y + y) + 4 * (area.x - monitor.x), frame->row(y),
                    static_cast<std::size_t>(frame->width) * 4);
    return padded;
}

std::optional<std::vector<std::uint8_t>> ScreenCapturer::encode(const FrameView& frame, PixelSize size,
                                                                ArrivingRows* arriving)
{
    const PixelSize source{frame.width, frame.height};
    const FrameView picture = size == source ? frame : m_scaler.target(size);
    // Each strip is scaled by the thread that encodes it, right before, once its rows are there.
    return m_encoder.encode(picture, kJpegQuality, [&](int first, int end) {
        if (size == source)
            return !arriving || arriving->waitFor(end);
        if (arriving && !arriving->waitFor(FrameScaler::sourceRowsFor(frame.height, size.height, end)))
            return false;
        FrameScaler::scaleRows(frame, picture, first, end);
        return true;
    });
}

std::optional<std::vector<std::uint8_t>> ScreenCapturer::encodeArriving(const PixelArea& monitor,
                                                                        const ScreenGrabber::Question& early,
                                                                        const std::optional<CursorImage>& cursor,
                                                                        PixelSize size)
{
    const PixelArea area = inRoot(monitor);
    const auto frame = m_grabber->arrivingView();
    const bool fits = !early.pieces.empty() && early.x == area.x && early.y == area.y && early.width == area.width &&
                      early.height == area.height && area.width == monitor.width && area.height == monitor.height &&
                      frame;
    if (!fits) {
        m_grabber->forget(early);
        return std::nullopt;
    }
    const int pieces = static_cast<int>(early.pieces.size());
    // The pointer is drawn into each piece as it lands, before any strip reads those rows.
    ArrivingRows arriving(
        frame->height, pieces, [&](int piece) { return ScreenGrabber::pieceRows(frame->height, pieces, piece); },
        [&](int piece) { return m_grabber->receive(early, piece); },
        [&](int first, int end) {
            if (cursor)
                drawCursor(FrameView{frame->row(first), frame->width, end - first, frame->stride}, monitor.x,
                           monitor.y + first, *cursor);
        });
    auto jpeg = encode(*frame, size, &arriving);
    const bool complete = arriving.finish();
    if (!jpeg || !complete)
        return std::nullopt;
    return jpeg;
}

Json ScreenCapturer::capture(const CaptureRequest& request)
{
    if (!m_display)
        return nullptr;
    // One round trip for the usual capture: the monitor list, the pointer and, on the bet that
    // the monitor is the one captured last time, its pixels. The server answers in order, so the
    // pixels are no older than the list that says whether the bet holds; when it does not, the
    // right area is grabbed afterwards. The pixels come in pieces, top first, and the strips of
    // the picture are scaled and encoded as soon as their rows are there. (Not for a monitor
    // reaching past the screen or pixels that need converting: those are grabbed whole.)
    const auto monitorsAsked = m_monitors->ask();
    const auto cursorAsked = m_cursor->ask();
    const ScreenGrabber::Question early = m_lastArea && m_grabber->arrivingView()
                                              ? m_grabber->ask(m_lastArea->x, m_lastArea->y, m_lastArea->width,
                                                               m_lastArea->height, m_bands.bands() * kPiecesPerBand)
                                              : ScreenGrabber::Question{};
    const auto displays = m_monitors->answer(monitorsAsked);
    const auto cursor = m_cursor->answer(cursorAsked);
    if (displays.empty()) {
        m_grabber->forget(early);
        return nullptr;
    }
    // Display 0 (or below) is the whole desktop: the bounding box of every monitor.
    const DisplayRect bounds = displayRect(displays, request.display, DisplayRect{});
    const PixelArea monitor{static_cast<int>(bounds.x), static_cast<int>(bounds.y), static_cast<int>(bounds.w),
                            static_cast<int>(bounds.h)};
    const PixelSize source{monitor.width, monitor.height};
    const PixelSize size = outputSize(source, request.scale);

    auto jpeg = encodeArriving(monitor, early, cursor, size);
    if (!jpeg) {
        // Another monitor than last time, or the early grab failed: the right area, all at once.
        const auto frame = grabMonitor(monitor);
        if (!frame)
            return nullptr;
        if (cursor)
            drawCursor(*frame, monitor.x, monitor.y, *cursor);
        jpeg = encode(*frame, size, nullptr);
        if (!jpeg)
            return nullptr;
    }
    return captureAnswer(std::move(*jpeg), size, source, request, displays.size());
}

} // namespace lumivo::host::x11
