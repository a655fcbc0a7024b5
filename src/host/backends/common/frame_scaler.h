#pragma once
// Downscaling of a frame before it is encoded: the encoder cannot scale while compressing, and
// fewer pixels also make a faster encode.
#include "bgrx_frame.h"
#include "capture_request.h"

#include <cstdint>
#include <vector>

namespace lumivo::host {

// Area-averaged downscaling into a buffer kept between pictures of the same size.
class ParallelBands;

class FrameScaler {
public:
    // With `bands`, the rows of the result are shared out among its threads.
    explicit FrameScaler(ParallelBands* bands = nullptr) : m_bands(bands) {}

    // `frame` scaled to `size` (BGRX like the source, which is not touched); valid until the next
    // call.
    FrameView scale(const FrameView& frame, PixelSize size);

    // The same in pieces, for a caller that shares the rows out itself (the encoder scales each
    // strip right before encoding it): the buffer of the result, then rows [first, end) of it.
    FrameView target(PixelSize size);
    static void scaleRows(const FrameView& frame, const FrameView& scaled, int first, int end);
    // The source rows [0, end) that rows [0, scaledEnd) of the result are made of (with a row to spare
    // for the filter's reach).
    static int sourceRowsFor(int sourceHeight, int scaledHeight, int scaledEnd);

private:
    ParallelBands* m_bands;
    std::vector<std::uint8_t> m_pixels;
};

} // namespace lumivo::host
