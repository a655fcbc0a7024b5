#include "frame_scaler.h"

#include "parallel_bands.h"

#include <algorithm>
#include <bit>
#include <libyuv/scale_argb.h>

namespace lumivo::host {

FrameView FrameScaler::target(PixelSize size)
{
    const int stride = size.width * 4;
    m_pixels.resize(static_cast<std::size_t>(stride) * size.height);
    return FrameView{m_pixels.data(), size.width, size.height, stride};
}

void FrameScaler::scaleRows(const FrameView& frame, const FrameView& scaled, int first, int end)
{
    // libyuv's ARGB is BGRA in memory on this machine's byte order: the same layout as BGRX. The
    // box filter averages every source pixel, so thin lines and text stay visible when shrunk.
    static_assert(std::endian::native == std::endian::little, "libyuv's ARGB is BGRX only on little-endian machines");
    if (end > first)
        libyuv::ARGBScaleClip(frame.pixels, frame.stride, frame.width, frame.height, scaled.pixels, scaled.stride,
                              scaled.width, scaled.height, 0, first, scaled.width, end - first, libyuv::kFilterBox);
}

int FrameScaler::sourceRowsFor(int sourceHeight, int scaledHeight, int scaledEnd)
{
    if (scaledHeight <= 0)
        return sourceHeight;
    const long long rows = (static_cast<long long>(scaledEnd) * sourceHeight + scaledHeight - 1) / scaledHeight + 2;
    return static_cast<int>(std::min<long long>(rows, sourceHeight));
}

FrameView FrameScaler::scale(const FrameView& frame, PixelSize size)
{
    const FrameView scaled = target(size);
    const auto scaleBand = [&](int band, int bands) {
        const ParallelBands::Rows rows = ParallelBands::rowsOf(band, bands, size.height);
        scaleRows(frame, scaled, rows.first, rows.end);
    };
    if (m_bands)
        m_bands->run(scaleBand);
    else
        scaleBand(0, 1);
    return scaled;
}

} // namespace lumivo::host
