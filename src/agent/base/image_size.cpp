/*
 * Reads width and height from PNG or JPEG header bytes without decoding the image, and gives 0 x 0
 * when neither can be read. The readers take big-endian integers at offsets that their callers
 * have checked first. sourceSizeFromScale works out the full size that a downscaled capture came
 * from.
 */
#include "base/image_size.h"

#include <cmath>
#include <limits>

namespace lumivo {
namespace {

quint32 be32(const QByteArray& d, qsizetype at)
{
    return (quint32(quint8(d[at])) << 24) | (quint32(quint8(d[at + 1])) << 16) | (quint32(quint8(d[at + 2])) << 8) |
           quint32(quint8(d[at + 3]));
}

int be16(const QByteArray& d, qsizetype at) { return (int(quint8(d[at])) << 8) | int(quint8(d[at + 1])); }

bool isStartOfFrame(quint8 marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

} // namespace

QSize pngSize(const QByteArray& data)
{
    // More than 23 bytes, so the two 32-bit fields at 16 and 20 can be read.
    if (data.size() <= 23 || !data.startsWith("\x89PNG"))
        return {0, 0};
    return {static_cast<int>(be32(data, 16)), static_cast<int>(be32(data, 20))};
}

QSize jpegSize(const QByteArray& data)
{
    if (data.size() <= 3 || quint8(data[0]) != 0xFF || quint8(data[1]) != 0xD8)
        return {0, 0};
    qsizetype pos = 2;
    // pos + 9 < size keeps every byte up to pos + 8 readable for the frame fields read below.
    while (pos + 9 < data.size()) {
        // Bytes that are not 0xFF are stepped over one at a time until a marker appears.
        if (quint8(data[pos]) != 0xFF) {
            ++pos;
            continue;
        }
        const quint8 marker = quint8(data[pos + 1]);
        if (isStartOfFrame(marker))
            return {be16(data, pos + 7), be16(data, pos + 5)};
        if (pos + 3 >= data.size())
            return {0, 0};
        const int length = be16(data, pos + 2);
        if (length < 2)
            return {0, 0};
        // The segment length counts its own two bytes; together with the two marker bytes, the
        // next segment starts length + 2 further on.
        pos += length + 2;
    }
    return {0, 0};
}

QSize imageSize(const QByteArray& data)
{
    const QSize png = pngSize(data);
    // A width below 1 means the PNG header could not be read, so JPEG is tried next.
    return png.width() < 1 ? jpegSize(data) : png;
}

QSize sourceSizeFromScale(QSize size, double scale)
{
    if (!(scale > 0 && scale < 1) || size.width() <= 0 || size.height() <= 0)
        return size;
    // Example: 960 x 540 taken at scale 0.5 gives 1920 x 1080. A scale of 1, 0 or NaN returns the
    // size unchanged.
    const double width = std::round(size.width() / scale);
    const double height = std::round(size.height() / scale);
    // A header may claim up to 2^31 - 1 pixels a side: a size the scale cannot be undone for
    // stays as it is.
    constexpr double kLargest = std::numeric_limits<int>::max();
    if (width > kLargest || height > kLargest)
        return size;
    return {static_cast<int>(width), static_cast<int>(height)};
}

} // namespace lumivo
