#pragma once
// JPEG encoding of BGRX frames with libturbojpeg, reusing one compressor, one output buffer and the
// planes of the converted picture.
#include "bgrx_frame.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace lumivo::host::x11 {

// The settings every picture is encoded with (the benchmark encodes with the same).
inline constexpr int kJpegQuality = 80; // 0.8 on the channel's 0..1 scale
int jpegSubsampling();
int jpegFlags();

class ParallelBands;

class JpegEncoder {
public:
    // With `bands`, the colour conversion is shared out among its threads.
    explicit JpegEncoder(ParallelBands* bands = nullptr);
    ~JpegEncoder();
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;

    // The JPEG bytes of `frame`, none when encoding fails.
    std::optional<std::vector<std::uint8_t>> encode(const FrameView& frame, int quality = kJpegQuality);

private:
    // The frame as JPEG's own YCbCr (full range, chroma halved both ways) in m_planes.
    void convert(const FrameView& frame);

    ParallelBands* m_bands;
    void* m_handle = nullptr;
    std::vector<std::uint8_t> m_planes;
    unsigned char* m_buffer = nullptr;
    unsigned long m_capacity = 0;
};

} // namespace lumivo::host::x11
