#include "frame_scaler.h"

#include "parallel_bands.h"

#include <bit>
#include <libyuv/scale_argb.h>

namespace lumivo::host::x11 {

FrameView FrameScaler::scale(const FrameView& frame, PixelSize size)
{
    const int stride = size.width * 4;
    m_pixels.resize(static_cast<std::size_t>(stride) * size.height);
    FrameView scaled{m_pixels.data(), size.width, size.height, stride};
    // libyuv's ARGB is BGRA in memory on this machine's byte order: the same layout as BGRX. The
    // box filter averages every source pixel, so thin lines and text stay visible when shrunk.
    static_assert(std::endian::native == std::endian::little, "libyuv's ARGB is BGRX only on little-endian machines");
    const auto scaleRows = [&](int band, int bands) {
        const ParallelBands::Rows rows = ParallelBands::rowsOf(band, bands, size.height);
        if (rows.end > rows.first)
            libyuv::ARGBScaleClip(frame.pixels, frame.stride, frame.width, frame.height, scaled.pixels, scaled.stride,
                                  scaled.width, scaled.height, 0, rows.first, scaled.width, rows.end - rows.first,
                                  libyuv::kFilterBox);
    };
    if (m_bands)
        m_bands->run(scaleRows);
    else
        scaleRows(0, 1);
    return scaled;
}

} // namespace lumivo::host::x11
