/*
 * Produces still screenshots. The host's native capture is tried first. When it returns nothing, a
 * command-line tool captures the display's region to a temporary file, which is read back and
 * deleted. capture() turns either result into a CapturedScreen, filling in the source size and the
 * JPEG flag, and screenshotResult() turns that into a Base64 JSON reply. Display numbers start at
 * 1: display 1 is the main display, 2 and up pick one listed display, and anything below 1 asks
 * for the bounding box of all displays.
 */
#include "remote/capture_pipeline.h"

#include "base/clock.h"
#include "base/errors.h"
#include "l10n/tr.h"
#include "base/image_size.h"

#include <QDir>
#include <QFile>

namespace lumivo {

double readScale(const Json& value)
{
    // "nan" and "inf" parse as doubles but are no scale.
    return jsonNumber(value).value_or(kDefaultCaptureScale);
}

int readDisplay(const Json& value)
{
    bool ok = false;
    // Empty or non-numeric text falls back to display 1. " 2 " gives 2, and "0" gives 0, which
    // captureRegion reads as all displays.
    const int parsed = jsonText(value).trimmed().toInt(&ok);
    return ok ? parsed : 1;
}

std::optional<DisplayRect> captureRegion(const QList<DisplayRect>& displays, int n)
{
    // An empty list, display 1 or a number past the end gives no region, so the tool captures the
    // main display. With three displays, n = 4 gives none and n = 2 gives displays.at(1).
    if (displays.isEmpty() || n == 1 || n > displays.size())
        return std::nullopt;
    if (n >= 2)
        return displays.at(n - 1);
    // Below 1: everything, as one bounding box.
    DisplayRect all = displays.first();
    // The fold starts from the first rectangle, so that one is included twice, which leaves the
    // union unchanged.
    for (const DisplayRect& d : displays)
        all = boundingRect(all, d);
    return all;
}

QCoro::Task<std::optional<bool>> CapturePipeline::wakeScreen()
{
    return m_host.wakeScreen();
}

QCoro::Task<std::optional<CapturedScreen>> CapturePipeline::captureNative(int display, double scale)
{
    const std::optional<HostPicture> picture = co_await m_host.captureScreen(display, scale);
    if (!picture)
        co_return std::nullopt;
    CapturedScreen shot;
    shot.bytes = picture->jpeg;
    // When the host reports no cursor, the default name stays.
    if (!picture->cursor.isEmpty())
        shot.cursor = picture->cursor;
    shot.width = picture->width;
    shot.height = picture->height;
    shot.sourceWidth = picture->sourceWidth;
    shot.sourceHeight = picture->sourceHeight;
    shot.display = picture->display;
    shot.displayCount = picture->displayCount;
    co_return shot;
}

QCoro::Task<CapturedScreen> CapturePipeline::capture(int display, double scale)
{
    if (std::optional<CapturedScreen> native = co_await captureNative(display, scale)) {
        native->cursorBaked = true;
        native->isJpeg = true;
        // A native picture without a source size is taken to be unscaled, and its output size is
        // used instead.
        if (native->sourceWidth <= 0)
            native->sourceWidth = native->width;
        if (native->sourceHeight <= 0)
            native->sourceHeight = native->height;
        co_return std::move(*native);
    }
    const PngCapture png = co_await capturePngFull(display, scale);
    CapturedScreen shot;
    shot.bytes = png.bytes;
    const QSize size = imageSize(png.bytes);
    shot.width = size.width();
    shot.height = size.height();
    // capturePngFull tries the native capture again and, if that succeeds, returns the host's JPEG
    // bytes. So the format is read from the JPEG start-of-image bytes rather than assumed to be
    // PNG.
    shot.isJpeg = png.bytes.size() >= 2 && quint8(png.bytes[0]) == 0xFF && quint8(png.bytes[1]) == 0xD8;
    const QSize source = sourceSizeFromScale(size, scale);
    shot.sourceWidth = source.width();
    shot.sourceHeight = source.height();
    shot.cursorBaked = png.cursorBaked;
    shot.display = png.display;
    shot.displayCount = png.displayCount;
    co_return shot;
}

QCoro::Task<PngCapture> CapturePipeline::capturePngFull(int display, double scale)
{
    if (std::optional<CapturedScreen> native = co_await captureNative(display, scale))
        co_return PngCapture{native->bytes, true, native->display, native->displayCount};

    // Only a scale strictly between 0 and 1 is passed on. For example, 0.5 stays 0.5, while 0,
    // negative values and 1.5 all capture at full size.
    const double effectiveScale = scale > 0 && scale < 1 ? scale : 1.0;
    // The file name carries the current time in microseconds, so successive captures write to
    // distinct files.
    const QString path = QDir::tempPath() + QStringLiteral("/lumivo_") +
                         QString::number(AgentClock::instance().nowUtcMicros()) + QStringLiteral(".png");
    const QList<DisplayRect> displays = co_await listDisplays();
    // An empty list still reports one display.
    const int displayCount = displays.isEmpty() ? 1 : static_cast<int>(displays.size());
    const std::optional<DisplayRect> region = captureRegion(displays, display);

    co_await platform().captureScreenToFile(path, region, effectiveScale);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AgentError(file.errorString());
    // Only a capture made without a region (the main display) is reported as cursor-baked. The
    // file is removed once its bytes are in memory.
    PngCapture result{file.readAll(), !region.has_value(), display, displayCount};
    file.close();
    file.remove();
    co_return result;
}

QCoro::Task<QByteArray> CapturePipeline::capturePng()
{
    // Captures the main display at half size and returns only the bytes.
    const PngCapture png = co_await capturePngFull(1, 0.5);
    co_return QByteArray(png.bytes);
}

QCoro::Task<QList<DisplayRect>> CapturePipeline::listDisplays()
{
    const std::vector<DisplayInfo> listed = co_await m_host.listDisplays();
    QList<DisplayRect> displays;
    for (const DisplayInfo& d : listed)
        displays.append(d.bounds);
    co_return displays;
}

QCoro::Task<Json> CapturePipeline::screenshotResult(int display, double scale)
{
    const CapturedScreen shot = co_await capture(display, scale);
    Json result = Json::object();
    result["contentType"] = shot.isJpeg ? "image/jpeg" : "image/png";
    result["encoding"] = "base64";
    result["data"] = shot.bytes.toBase64().toStdString();
    result["width"] = shot.width;
    result["height"] = shot.height;
    result["sourceWidth"] = shot.sourceWidth;
    result["sourceHeight"] = shot.sourceHeight;
    result["cursor"] = toJson(shot.cursor);
    result["cursorBaked"] = shot.cursorBaked;
    result["display"] = shot.display;
    result["displayCount"] = shot.displayCount;
    // The scale is echoed as requested, not the effective value that the command-line path used.
    result["scale"] = scale;
    co_return result;
}

} // namespace lumivo
