#include "jpeg_encoder.h"

#include "parallel_bands.h"

#include <bit>
#include <climits>

#include <libyuv/convert_from_argb.h>
#include <turbojpeg.h>

namespace lumivo::host::x11 {

int jpegSubsampling()
{
    return TJSAMP_420;
}

// The fast DCT costs no visible quality at 80 and saves about a fifth of the encoding time.
int jpegFlags()
{
    return TJFLAG_FASTDCT;
}

JpegEncoder::JpegEncoder(ParallelBands* bands) : m_bands(bands), m_handle(tjInitCompress()) {}

JpegEncoder::~JpegEncoder()
{
    if (m_buffer)
        tjFree(m_buffer);
    if (m_handle)
        tjDestroy(static_cast<tjhandle>(m_handle));
}

std::optional<std::vector<std::uint8_t>> JpegEncoder::encode(const FrameView& frame, int quality)
{
    if (!m_handle || !frame.pixels || frame.width <= 0 || frame.height <= 0)
        return std::nullopt;
    // The worst case for this size, so the encoder never has to reallocate mid-frame.
    const unsigned long needed = tjBufSize(frame.width, frame.height, jpegSubsampling());
    if (needed == static_cast<unsigned long>(-1) || needed > static_cast<unsigned long>(INT_MAX))
        return std::nullopt;
    if (needed > m_capacity) {
        if (m_buffer)
            tjFree(m_buffer);
        m_buffer = tjAlloc(static_cast<int>(needed));
        m_capacity = m_buffer ? needed : 0;
        if (!m_buffer)
            return std::nullopt;
    }
    convert(frame);
    const int chromaWidth = (frame.width + 1) / 2;
    const std::size_t lumaSize = static_cast<std::size_t>(frame.width) * frame.height;
    const std::size_t chromaSize = static_cast<std::size_t>(chromaWidth) * ((frame.height + 1) / 2);
    const unsigned char* planes[3] = {m_planes.data(), m_planes.data() + lumaSize,
                                      m_planes.data() + lumaSize + chromaSize};
    int strides[3] = {frame.width, chromaWidth, chromaWidth};
    unsigned char* out = m_buffer;
    unsigned long size = m_capacity;
    if (tjCompressFromYUVPlanes(static_cast<tjhandle>(m_handle), planes, frame.width, strides, frame.height,
                                jpegSubsampling(), &out, &size, quality, jpegFlags() | TJFLAG_NOREALLOC) != 0)
        return std::nullopt;
    return std::vector<std::uint8_t>(out, out + size);
}

// libjpeg would convert and halve the chroma itself, in about a third of the encoding time;
// libyuv does the same arithmetic (JPEG's full-range BT.601, 2 x 2 chroma averages) several times
// faster with wider vector code.
void JpegEncoder::convert(const FrameView& frame)
{
    static_assert(std::endian::native == std::endian::little, "libyuv's ARGB is BGRX only on little-endian machines");
    const int chromaWidth = (frame.width + 1) / 2;
    const std::size_t lumaSize = static_cast<std::size_t>(frame.width) * frame.height;
    const std::size_t chromaSize = static_cast<std::size_t>(chromaWidth) * ((frame.height + 1) / 2);
    m_planes.resize(lumaSize + 2 * chromaSize);
    std::uint8_t* y = m_planes.data();
    std::uint8_t* cb = y + lumaSize;
    std::uint8_t* cr = cb + chromaSize;
    // Bands start on even rows: two picture rows share a chroma row.
    const auto convertRows = [&](int band, int bands) {
        const ParallelBands::Rows rows = ParallelBands::rowsOf(band, bands, frame.height, 2);
        if (rows.end <= rows.first)
            return;
        const std::size_t chromaOffset = static_cast<std::size_t>(rows.first / 2) * chromaWidth;
        libyuv::ARGBToJ420(frame.row(rows.first), frame.stride, y + static_cast<std::size_t>(rows.first) * frame.width,
                           frame.width, cb + chromaOffset, chromaWidth, cr + chromaOffset, chromaWidth, frame.width,
                           rows.end - rows.first);
    };
    if (m_bands)
        m_bands->run(convertRows);
    else
        convertRows(0, 1);
}

} // namespace lumivo::host::x11
