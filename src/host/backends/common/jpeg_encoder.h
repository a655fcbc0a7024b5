#pragma once
// JPEG encoding of BGRX frames with libturbojpeg, reusing its compressors, output buffers and the
// planes of the converted picture. With several threads the picture is converted and encoded in
// horizontal strips at once, joined into one JPEG with restart markers between them.
#include "bgrx_frame.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lumivo::host {

// The settings every picture is encoded with (the benchmark encodes with the same).
inline constexpr int kJpegQuality = 80; // 0.8 on the channel's 0..1 scale
int jpegSubsampling();
int jpegFlags();

class ParallelBands;

class JpegEncoder {
public:
    // With `bands`, the colour conversion and the encoding are shared out among its threads.
    explicit JpegEncoder(ParallelBands* bands = nullptr);
    ~JpegEncoder();
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;

    // Fills rows [first, end) of the frame right before they are encoded, on the thread that
    // encodes them (a scaler writing the picture strip by strip while it is still in cache, a grab
    // whose later rows are still arriving); false fails the encode.
    using RowSource = std::function<bool(int first, int end)>;

    // The JPEG bytes of `frame`, none when encoding fails.
    std::optional<std::vector<std::uint8_t>> encode(const FrameView& frame, int quality = kJpegQuality,
                                                    const RowSource& source = {});

private:
    // A compressor and its output buffer, sized for the largest strip seen.
    struct Compressor {
        void* handle = nullptr;
        unsigned char* buffer = nullptr;
        unsigned long capacity = 0;
        unsigned long size = 0; // of the last JPEG written
        Compressor();
        ~Compressor();
        Compressor(const Compressor&) = delete;
        Compressor& operator=(const Compressor&) = delete;
    };
    // Rows [first, end) of the frame as JPEG's own YCbCr (full range, chroma halved both ways) in
    // m_planes; `first` even.
    void convert(const FrameView& frame, int first, int end);
    // Rows [first, end) (first on an MCU row) converted and encoded as a JPEG of their own.
    bool encodeRows(Compressor& compressor, const FrameView& frame, int first, int end, int quality,
                    const RowSource& source);

    ParallelBands* m_bands;
    std::vector<std::unique_ptr<Compressor>> m_compressors; // one per strip
    std::vector<std::uint8_t> m_planes;
};

} // namespace lumivo::host
