#pragma once
// Pixel sizes read from an image's own header, without decoding it.
#include <QByteArray>
#include <QSize>

namespace lumivo {

QSize pngSize(const QByteArray& data);
QSize jpegSize(const QByteArray& data);
// PNG first, then JPEG; 0 x 0 when neither header can be read.
QSize imageSize(const QByteArray& data);
// The whole display's size behind a picture taken at `scale` (0 < scale < 1); otherwise `size`.
QSize sourceSizeFromScale(QSize size, double scale);

} // namespace lumivo
