// The pieces a picture is made of: the pointer blended into the frame, and the JPEG encoder.
#include "backends/common/jpeg_encoder.h"
#include "backends/common/parallel_bands.h"
#include "backends/x11/cursor_overlay.h"
#include "x_client.h"

#include <gtest/gtest.h>
#include <libyuv/convert_from_argb.h>
#include <turbojpeg.h>

using namespace lumivo::host;
using namespace lumivo::host::x11;
using lumivo::test::decodeJpeg;

namespace {

struct Frame {
    int width, height;
    std::vector<std::uint8_t> pixels;

    Frame(int w, int h, std::uint8_t value) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 4, value) {}
    FrameView view() { return {pixels.data(), width, height, width * 4}; }
    std::uint8_t blue(int x, int y) const { return pixels[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

TEST(PicturePieces, PointerIsBlendedOnlyWhereItOverlapsTheFrame)
{
    // The frame shows the root area from (10, 20); a 3 x 3 pointer hangs over its top-left corner.
    Frame frame(4, 4, 200);
    CursorImage cursor{9, 19, 3, 3, {}};
    cursor.argb = {0xff000000, 0xff000000, 0xff000000, // opaque black
                   0xff000000, 0x80000000, 0x00ffffff, // half-transparent black, transparent
                   0xff000000, 0x80404040, 0xff0000ff};
    drawCursor(frame.view(), 10, 20, cursor);
    const struct {
        int x, y;
        int blue;
    } expected[] = {
        {0, 0, 100}, // 200 * (1 - 0x80/255)
        {1, 0, 200}, // transparent: untouched, even with colour bits set
        {0, 1, 164}, // premultiplied 0x40 + 200 * (1 - 0x80/255)
        {1, 1, 255}, // opaque blue
        {2, 0, 200}, {3, 3, 200},
    };
    for (const auto& e : expected)
        EXPECT_EQ(frame.blue(e.x, e.y), e.blue) << e.x << "," << e.y;

    Frame untouched(4, 4, 200);
    drawCursor(untouched.view(), 10, 20, CursorImage{14, 20, 3, 3, std::vector<std::uint32_t>(9, 0xff000000)});
    drawCursor(untouched.view(), 10, 20, CursorImage{0, 0, 3, 3, {0xff000000}}); // fewer pixels than its size says
    EXPECT_EQ(untouched.pixels, Frame(4, 4, 200).pixels);
}

TEST(PicturePieces, EncoderRefusesEmptyFrames)
{
    JpegEncoder encoder;
    EXPECT_FALSE(encoder.encode(FrameView{}));
    std::uint8_t pixel[4] = {};
    EXPECT_FALSE(encoder.encode(FrameView{pixel, 0, 1, 4}));
}

// Detail everywhere, so every strip's entropy-coded data is long and a strip out of place shows.
Frame patternedFrame(int width, int height)
{
    Frame frame(width, height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &frame.pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 7 + y * 3);
            p[1] = static_cast<std::uint8_t>((x / 5 + y / 3) % 2 ? 220 : 30);
            p[2] = static_cast<std::uint8_t>(y * 255 / height);
        }
    }
    return frame;
}

// One encoder over the whole picture: the same conversion and settings, no strips. libturbojpeg
// reads 4:2:0 luma in whole chroma blocks: an odd last column or row is repeated once more.
std::vector<std::uint8_t> wholeJpeg(Frame& frame)
{
    const int lumaStride = frame.width + frame.width % 2;
    const int lumaRows = frame.height + frame.height % 2;
    const int chromaWidth = (frame.width + 1) / 2;
    const int chromaHeight = (frame.height + 1) / 2;
    std::vector<std::uint8_t> y(static_cast<std::size_t>(lumaStride) * lumaRows);
    std::vector<std::uint8_t> cb(static_cast<std::size_t>(chromaWidth) * chromaHeight);
    std::vector<std::uint8_t> cr(cb.size());
    libyuv::ARGBToJ420(frame.pixels.data(), frame.width * 4, y.data(), lumaStride, cb.data(), chromaWidth, cr.data(),
                       chromaWidth, frame.width, frame.height);
    for (int row = 0; row < frame.height; ++row)
        y[static_cast<std::size_t>(row) * lumaStride + lumaStride - 1] =
            y[static_cast<std::size_t>(row) * lumaStride + frame.width - 1];
    std::copy_n(y.begin() + static_cast<std::ptrdiff_t>(frame.height - 1) * lumaStride, lumaStride,
                y.begin() + static_cast<std::ptrdiff_t>(lumaRows - 1) * lumaStride);
    const unsigned char* planes[3] = {y.data(), cb.data(), cr.data()};
    int strides[3] = {lumaStride, chromaWidth, chromaWidth};
    return lumivo::test::compressJpeg([&](void* handle, unsigned char** out, unsigned long* size) {
        return tjCompressFromYUVPlanes(static_cast<tjhandle>(handle), planes, frame.width, strides, frame.height,
                                       jpegSubsampling(), out, size, kJpegQuality, jpegFlags());
    });
}

// The restart markers in the entropy-coded data, in order (0..7 for RST0..RST7).
std::vector<int> restartMarkers(const std::vector<std::uint8_t>& jpeg)
{
    std::vector<int> markers;
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xff && jpeg[i + 1] >= 0xd0 && jpeg[i + 1] <= 0xd7)
            markers.push_back(jpeg[i + 1] - 0xd0);
    }
    return markers;
}

TEST(PicturePieces, PictureEncodedInStripsDecodesToTheWholeEncode)
{
    const struct {
        int width, height, threads;
        int strips; // how the encoder must cut the picture
    } cases[] = {
        // Two strips a thread.
        {642, 362, 4, 8},      // odd chroma, a short last strip
        {1344, 756, 4, 8},     // the screenshot size
        {200, 40, 4, 3},       // fewer MCU rows than strips
        {320, 16 * 20, 6, 10}, // restart markers wrap past RST7; two MCU rows a strip
        {64, 8, 4, 1},         // a single MCU row: no strips, no restart markers
        // A strip may not exceed the 16-bit restart interval: over 65535 MCUs cut even without
        // threads (0: no band threads at all).
        {4096, 4112, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " on " + std::to_string(c.threads));
        Frame frame = patternedFrame(c.width, c.height);
        ParallelBands bands(std::max(c.threads, 1));
        JpegEncoder encoder(c.threads > 0 ? &bands : nullptr);
        const auto striped = encoder.encode(frame.view());
        ASSERT_TRUE(striped);
        std::vector<int> expected;
        for (int i = 0; i + 1 < c.strips; ++i)
            expected.push_back(i % 8);
        EXPECT_EQ(restartMarkers(*striped), expected);
        // The same coefficients: decoded (strictly, a warning fails) to exactly the same pixels.
        const auto decoded = decodeJpeg(*striped);
        const auto whole = decodeJpeg(wholeJpeg(frame));
        ASSERT_EQ(decoded.width, c.width);
        ASSERT_EQ(decoded.height, c.height);
        EXPECT_TRUE(decoded.rgb == whole.rgb);
        // The encoder is reused: a second picture of another size comes out whole too.
        Frame other = patternedFrame(c.width / 2 + 1, c.height / 2 + 1);
        const auto again = encoder.encode(other.view());
        ASSERT_TRUE(again);
        EXPECT_TRUE(decodeJpeg(*again).rgb == decodeJpeg(wholeJpeg(other)).rgb);
    }
}

} // namespace
