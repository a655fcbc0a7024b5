#include "screen_capturer.h"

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

std::optional<FrameView> ScreenCapturer::grabMonitor(const PixelArea& monitor, const ScreenGrabber::Question& early)
{
    const DisplayRect root = m_monitors->screen();
    const int left = std::max(monitor.x, 0);
    const int top = std::max(monitor.y, 0);
    const int right = std::min(monitor.x + monitor.width, static_cast<int>(root.w));
    const int bottom = std::min(monitor.y + monitor.height, static_cast<int>(root.h));
    const bool earlyFits = early.sequence != 0 && early.x == left && early.y == top && early.width == right - left &&
                           early.height == bottom - top;
    if (!earlyFits)
        m_grabber->forget(early);
    m_lastArea = std::nullopt;
    if (right <= left || bottom <= top)
        return std::nullopt;
    auto frame = earlyFits ? m_grabber->answer(early) : std::nullopt;
    if (!frame)
        frame = m_grabber->grab(left, top, right - left, bottom - top);
    if (!frame)
        return std::nullopt;
    m_lastArea = PixelArea{left, top, right - left, bottom - top};
    if (frame->width == monitor.width && frame->height == monitor.height)
        return frame;
    // A monitor reaching past the root window: what lies outside is black, the picture keeps the
    // monitor's size.
    const int stride = monitor.width * 4;
    m_padded.assign(static_cast<std::size_t>(stride) * monitor.height, 0);
    FrameView padded{m_padded.data(), monitor.width, monitor.height, stride};
    for (int y = 0; y < frame->height; ++y)
        std::memcpy(padded.row(top - monitor.y + y) + 4 * (left - monitor.x), frame->row(y),
                    static_cast<std::size_t>(frame->width) * 4);
    return padded;
}

Json ScreenCapturer::capture(const CaptureRequest& request)
{
    if (!m_display || request.display < 1)
        return nullptr;
    // One round trip for the usual capture: the monitor list, the pointer and, on the bet that
    // the monitor is the one captured last time, its pixels. The server answers in order, so the
    // pixels are no older than the list that says whether the bet holds; when it does not, the
    // right area is grabbed afterwards.
    const auto monitorsAsked = m_monitors->ask();
    const auto cursorAsked = m_cursor->ask();
    const ScreenGrabber::Question early =
        m_lastArea ? m_grabber->ask(m_lastArea->x, m_lastArea->y, m_lastArea->width, m_lastArea->height)
                   : ScreenGrabber::Question{};
    const auto displays = m_monitors->answer(monitorsAsked);
    const auto cursor = m_cursor->answer(cursorAsked);
    if (displays.empty()) {
        m_grabber->forget(early);
        return nullptr;
    }
    const DisplayRect& bounds = displays[captureIndex(displays.size(), request.display)].bounds;
    const PixelArea monitor{static_cast<int>(bounds.x), static_cast<int>(bounds.y), static_cast<int>(bounds.w),
                            static_cast<int>(bounds.h)};
    auto frame = grabMonitor(monitor, early);
    if (!frame)
        return nullptr;
    if (cursor)
        drawCursor(*frame, monitor.x, monitor.y, *cursor);

    const PixelSize source{monitor.width, monitor.height};
    const PixelSize size = outputSize(source, request.scale);
    // Each strip of the picture is scaled by the thread that encodes it, right before.
    const FrameView picture = size == source ? *frame : m_scaler.target(size);
    JpegEncoder::RowSource scaleStrip;
    if (size != source)
        scaleStrip = [&](int first, int end) { FrameScaler::scaleRows(*frame, picture, first, end); };
    auto jpeg = m_encoder.encode(picture, kJpegQuality, scaleStrip);
    if (!jpeg)
        return nullptr;

    Json answer = Json::object();
    answer["data"] = Json::binary(std::move(*jpeg));
    answer["width"] = picture.width;
    answer["height"] = picture.height;
    answer["sourceWidth"] = source.width;
    answer["sourceHeight"] = source.height;
    answer["cursor"] = "arrow";
    answer["display"] = request.display;
    answer["displayCount"] = static_cast<std::int64_t>(displays.size());
    return answer;
}

} // namespace lumivo::host::x11
