// The command-line screenshot on macOS: screencapture, then sips to shrink.
#include "base/errors.h"
#include "base/process.h"
#include "platform/macos/mac_platform.h"
#include "base/image_size.h"

#include <QFile>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace lumivo {
namespace {

// A double as the system's tools print one: 1920 becomes "1920.0", 1.5 stays "1.5".
QString decimal(double value)
{
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value)) + QStringLiteral(".0");
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return QString::fromLatin1(buffer, static_cast<int>(end - buffer));
}

void throwToolFailure(const ProcessResult& result, const QString& tool)
{
    QString message = QString::fromUtf8(result.standardError).trimmed();
    if (message.isEmpty())
        message = result.started ? QStringLiteral("%1 exited with %2").arg(tool).arg(result.exitCode)
                                 : QStringLiteral("%1 could not be run").arg(tool);
    throw StateError(message);
}

} // namespace

QCoro::Task<> MacPlatform::captureScreenToFile(const QString& path, std::optional<DisplayRect> region, double scale)
{
    QStringList capture{QStringLiteral("-x"), QStringLiteral("-C"), QStringLiteral("-t"), QStringLiteral("png")};
    if (region) {
        capture << QStringLiteral("-R")
                << QStringList{decimal(region->x), decimal(region->y), decimal(region->w), decimal(region->h)}.join(u',');
    }
    capture << path;
    const ProcessResult shot = co_await runProcess(QStringLiteral("screencapture"), capture);
    if (!shot.succeeded())
        throwToolFailure(shot, QStringLiteral("screencapture"));

    if (scale < 1) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw StateError(file.errorString());
        const QSize size = pngSize(file.readAll());
        file.close();
        const int w = std::clamp(static_cast<int>(std::round(size.width() * scale)), 1, std::max(1, size.width()));
        const int h = std::clamp(static_cast<int>(std::round(size.height() * scale)), 1, std::max(1, size.height()));
        const QStringList resize{QStringLiteral("-z"), QString::number(h), QString::number(w), path};
        const ProcessResult shrunk = co_await runProcess(QStringLiteral("sips"), resize);
        if (!shrunk.succeeded())
            throwToolFailure(shrunk, QStringLiteral("sips"));
    }
}

} // namespace lumivo
