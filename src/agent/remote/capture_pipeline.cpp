#include "remote/capture_pipeline.h"

#include "channel/system_channel.h"
#include "base/clock.h"
#include "base/errors.h"
#include "l10n/tr.h"
#include "base/image_size.h"

#include <QDir>
#include <QFile>
#include <algorithm>

namespace lumivo {
namespace {

int intMember(const Json& map, const char* key, int fallback)
{
    const auto it = map.find(key);
    return it != map.end() && it->is_number_integer() ? it->get<int>() : fallback;
}

int numberMember(const Json& map, const char* key)
{
    const auto it = map.find(key);
    if (it == map.end() || !it->is_number())
        return 0;
    return static_cast<int>(it->get<double>());
}

QByteArray binaryMember(const Json& map, const char* key)
{
    const auto it = map.find(key);
    if (it == map.end() || !it->is_binary())
        return {};
    const auto& bytes = it->get_binary();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

} // namespace

double readScale(const Json& value)
{
    // "nan" and "inf" parse as doubles but are no scale.
    return jsonNumber(value).value_or(kDefaultCaptureScale);
}

int readDisplay(const Json& value)
{
    bool ok = false;
    const int parsed = jsonText(value).trimmed().toInt(&ok);
    return ok ? parsed : 1;
}

std::optional<ScreenRegion> captureRegion(const QList<ScreenRegion>& displays, int n)
{
    if (displays.isEmpty() || n == 1 || n > displays.size())
        return std::nullopt;
    if (n >= 2)
        return displays.at(n - 1);
    // Below 1: everything, as one bounding box.
    double left = displays.first().x, top = displays.first().y;
    double right = left + displays.first().w, bottom = top + displays.first().h;
    for (const ScreenRegion& d : displays) {
        left = std::min(left, d.x);
        top = std::min(top, d.y);
        right = std::max(right, d.x + d.w);
        bottom = std::max(bottom, d.y + d.h);
    }
    return ScreenRegion{left, top, right - left, bottom - top};
}

QCoro::Task<std::optional<bool>> CapturePipeline::wakeScreen()
{
    try {
        const ChannelReply reply = co_await m_channel.invoke(QStringLiteral("wakeScreen"));
        if (!reply.implemented || !reply.value.is_object())
            co_return std::nullopt;
        const auto locked = reply.value.find("locked");
        co_return locked != reply.value.end() && locked->is_boolean() && locked->get<bool>();
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<CapturedScreen>> CapturePipeline::captureNative(int display, double scale)
{
    Json reply;
    try {
        const Json argument = {{"scale", scale}, {"display", display}};
        const ChannelReply answer = co_await m_channel.invoke(QStringLiteral("captureScreen"), argument);
        if (!answer.implemented)
            co_return std::nullopt;
        reply = answer.value;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    if (!reply.is_object())
        co_return std::nullopt;
    CapturedScreen shot;
    shot.bytes = binaryMember(reply, "data");
    if (shot.bytes.isEmpty())
        co_return std::nullopt;
    const QString cursor = memberText(reply, "cursor");
    shot.cursor = cursor.isEmpty() ? QStringLiteral("arrow") : cursor;
    shot.width = numberMember(reply, "width");
    shot.height = numberMember(reply, "height");
    shot.sourceWidth = numberMember(reply, "sourceWidth");
    shot.sourceHeight = numberMember(reply, "sourceHeight");
    shot.display = intMember(reply, "display", display);
    shot.displayCount = intMember(reply, "displayCount", 1);
    co_return shot;
}

QCoro::Task<CapturedScreen> CapturePipeline::capture(int display, double scale)
{
    if (std::optional<CapturedScreen> native = co_await captureNative(display, scale)) {
        native->cursorBaked = true;
        native->isJpeg = true;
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

    const double effectiveScale = scale > 0 && scale < 1 ? scale : 1.0;
    const QString path = QDir::tempPath() + QStringLiteral("/lumivo_") +
                         QString::number(AgentClock::instance().nowUtcMicros()) + QStringLiteral(".png");
    const QList<ScreenRegion> displays = co_await listDisplays();
    const int displayCount = displays.isEmpty() ? 1 : static_cast<int>(displays.size());
    const std::optional<ScreenRegion> region = captureRegion(displays, display);

    co_await platform().captureScreenToFile(path, region, effectiveScale);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AgentError(file.errorString());
    PngCapture result{file.readAll(), !region.has_value(), display, displayCount};
    file.close();
    file.remove();
    co_return result;
}

QCoro::Task<QByteArray> CapturePipeline::capturePng()
{
    const PngCapture png = co_await capturePngFull(1, 0.5);
    co_return QByteArray(png.bytes);
}

QCoro::Task<QList<ScreenRegion>> CapturePipeline::listDisplays()
{
    QList<ScreenRegion> displays;
    try {
        const ChannelReply reply = co_await m_channel.invoke(QStringLiteral("listDisplays"));
        if (!reply.implemented || !reply.value.is_array())
            co_return displays;
        auto number = [](const Json& map, const char* key) {
            const auto it = map.find(key);
            return it != map.end() && it->is_number() ? it->get<double>() : 0.0;
        };
        for (const Json& entry : reply.value) {
            if (entry.is_object())
                displays.append({number(entry, "x"), number(entry, "y"), number(entry, "w"), number(entry, "h")});
        }
    } catch (const std::exception&) {
        displays.clear();
    }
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
    result["scale"] = scale;
    co_return result;
}

} // namespace lumivo
