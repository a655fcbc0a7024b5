#include "jpeg_encoder.h"

#include "jpeg_strips.h"
#include "parallel_bands.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cstring>
#include <span>

#include <libyuv/convert_from_argb.h>
#include <turbojpeg.h>

namespace lumivo::host {

int jpegSubsampling()
{
    return TJSAMP_420;
}

// The fast DCT costs no visible quality at 80 and saves about a fifth of the encoding time.
int jpegFlags()
{
    return TJFLAG_FASTDCT;
}

namespace {

// How a picture is cut: strips of whole MCU rows, all but the last of the same height, about as
// many as asked for, and never so tall that a strip's MCUs overflow the 16-bit restart interval.
struct StripPlan {
    int rowsPerStrip = 0; // picture rows
    int strips = 0;
    int restartInterval = 0; // MCUs in a strip
};

// Two strips for each thread: while the pixels arrive from the top down, a thread busy with a strip
// near the top is done before the rows of its second strip are there.
constexpr int kStripsPerBand = 2;

StripPlan planStrips(int width, int height, int strips)
{
    const int mcuWidth = tjMCUWidth[jpegSubsampling()];
    const int mcuHeight = tjMCUHeight[jpegSubsampling()];
    const int mcuColumns = (width + mcuWidth - 1) / mcuWidth;
    const int mcuRows = (height + mcuHeight - 1) / mcuHeight;
    int perStrip = (mcuRows + strips - 1) / std::max(strips, 1);
    perStrip = std::clamp(perStrip, 1, std::max(0xffff / mcuColumns, 1));
    StripPlan plan;
    plan.rowsPerStrip = perStrip * mcuHeight;
    plan.strips = (mcuRows + perStrip - 1) / perStrip;
    plan.restartInterval = perStrip * mcuColumns;
    return plan;
}

// Where the converted picture's planes lie in one buffer. libturbojpeg reads the luma plane of a
// 4:2:0 picture in whole chroma blocks, so it is one column and row larger when the width or the
// height is odd, the last ones repeated there as libjpeg pads its own edges.
struct PlaneLayout {
    int lumaStride, lumaRows, chromaWidth, chromaRows;

    explicit PlaneLayout(const FrameView& frame)
        : lumaStride(frame.width + (frame.width & 1)), lumaRows(frame.height + (frame.height & 1)),
          chromaWidth((frame.width + 1) / 2), chromaRows((frame.height + 1) / 2)
    {}
    std::size_t lumaSize() const { return static_cast<std::size_t>(lumaStride) * lumaRows; }
    std::size_t chromaSize() const { return static_cast<std::size_t>(chromaWidth) * chromaRows; }
    std::size_t total() const { return lumaSize() + 2 * chromaSize(); }
    std::size_t luma(int row) const { return static_cast<std::size_t>(row) * lumaStride; }
    // Chroma rows are shared by two picture rows: `row` even.
    std::size_t cb(int row) const { return lumaSize() + static_cast<std::size_t>(row / 2) * chromaWidth; }
    std::size_t cr(int row) const { return cb(row) + chromaSize(); }
};

} // namespace

JpegEncoder::Compressor::Compressor() : handle(tjInitCompress()) {}

JpegEncoder::Compressor::~Compressor()
{
    if (buffer)
        tjFree(buffer);
    if (handle)
        tjDestroy(static_cast<tjhandle>(handle));
}

JpegEncoder::JpegEncoder(ParallelBands* bands) : m_bands(bands) {}

JpegEncoder::~JpegEncoder() = default;

std::optional<std::vector<std::uint8_t>> JpegEncoder::encode(const FrameView& frame, int quality,
                                                             const RowSource& source)
{
    if (!frame.pixels || frame.width <= 0 || frame.height <= 0)
        return std::nullopt;
    m_planes.resize(PlaneLayout(frame).total());

    const StripPlan plan = planStrips(frame.width, frame.height, m_bands ? kStripsPerBand * m_bands->bands() : 1);
    while (m_compressors.size() < static_cast<std::size_t>(plan.strips))
        m_compressors.push_back(std::make_unique<Compressor>());
    std::atomic<bool> failed = false;
    const auto encodeStrips = [&](int band, int bands) {
        for (int strip = band; strip < plan.strips; strip += bands) {
            const int first = strip * plan.rowsPerStrip;
            const int end = std::min(first + plan.rowsPerStrip, frame.height);
            if (!encodeRows(*m_compressors[strip], frame, first, end, quality, source))
                failed = true;
        }
    };
    if (m_bands && plan.strips > 1)
        m_bands->run(encodeStrips);
    else
        encodeStrips(0, 1);
    if (failed)
        return std::nullopt;

    const auto bytesOf = [&](int strip) {
        const Compressor& c = *m_compressors[strip];
        return std::span<const std::uint8_t>(c.buffer, c.size);
    };
    if (plan.strips == 1) {
        const auto jpeg = bytesOf(0);
        return std::vector<std::uint8_t>(jpeg.begin(), jpeg.end());
    }
    std::vector<std::span<const std::uint8_t>> strips;
    for (int strip = 0; strip < plan.strips; ++strip)
        strips.push_back(bytesOf(strip));
    return joinJpegStrips(strips, frame.height, plan.restartInterval);
}

bool JpegEncoder::encodeRows(Compressor& compressor, const FrameView& frame, int first, int end, int quality,
                             const RowSource& source)
{
    if (!compressor.handle)
        return false;
    const int rows = end - first;
    // The worst case for this size, so the encoder never has to reallocate mid-strip.
    const unsigned long needed = tjBufSize(frame.width, rows, jpegSubsampling());
    if (needed == static_cast<unsigned long>(-1) || needed > static_cast<unsigned long>(INT_MAX))
        return false;
    if (needed > compressor.capacity) {
        if (compressor.buffer)
            tjFree(compressor.buffer);
        compressor.buffer = tjAlloc(static_cast<int>(needed));
        compressor.capacity = compressor.buffer ? needed : 0;
        if (!compressor.buffer)
            return false;
    }
    if (source && !source(first, end))
        return false;
    convert(frame, first, end);
    const PlaneLayout layout(frame);
    const unsigned char* planes[3] = {m_planes.data() + layout.luma(first), m_planes.data() + layout.cb(first),
                                      m_planes.data() + layout.cr(first)};
    int strides[3] = {layout.lumaStride, layout.chromaWidth, layout.chromaWidth};
    unsigned char* out = compressor.buffer;
    compressor.size = compressor.capacity;
    return tjCompressFromYUVPlanes(static_cast<tjhandle>(compressor.handle), planes, frame.width, strides, rows,
                                   jpegSubsampling(), &out, &compressor.size, quality,
                                   jpegFlags() | TJFLAG_NOREALLOC) == 0;
}

// libjpeg would convert and halve the chroma itself, in about a third of the encoding time;
// libyuv does the same arithmetic (JPEG's full-range BT.601, 2 x 2 chroma averages) several times
// faster with wider vector code.
void JpegEncoder::convert(const FrameView& frame, int first, int end)
{
    static_assert(std::endian::native == std::endian::little, "libyuv's ARGB is BGRX only on little-endian machines");
    const PlaneLayout layout(frame);
    std::uint8_t* planes = m_planes.data();
    libyuv::ARGBToJ420(frame.row(first), frame.stride, planes + layout.luma(first), layout.lumaStride,
                       planes + layout.cb(first), layout.chromaWidth, planes + layout.cr(first), layout.chromaWidth,
                       frame.width, end - first);
    if (frame.width & 1) {
        for (int row = first; row < end; ++row)
            planes[layout.luma(row) + frame.width] = planes[layout.luma(row) + frame.width - 1];
    }
    if (end == frame.height && (frame.height & 1))
        std::memcpy(planes + layout.luma(end), planes + layout.luma(end - 1),
                    static_cast<std::size_t>(layout.lumaStride));
}

} // namespace lumivo::host
