// The still picture's pixels against the plain road on a known picture: the screen's BGRX pixels
// encoded by libturbojpeg itself, so the capture's own colour conversion must land where
// libjpeg's does, within what JPEG itself moves; and its scaling against Qt's area average.
#include "backends/common/frame_scaler.h"
#include "host_under_test.h"
#include "x_client.h"

#include <QImage>
#include <gtest/gtest.h>
#include <turbojpeg.h>

using namespace lumivo;
using namespace lumivo::test;

namespace {

// An even and an odd size after scaling, so the chroma planes' last half column and row count.
constexpr int kWidth = 642;
constexpr int kHeight = 362;

// Gradients, saturated blocks of each primary, narrow lines and a checkerboard: colour order,
// chroma placement and the averaging of detail all show. (Single-pixel detail is left out: at
// scales between 1/2 and 1 the capture's filter and Qt's area average alias it differently.)
std::vector<std::uint8_t> knownPicture()
{
    std::vector<std::uint8_t> bgrx(static_cast<std::size_t>(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t* p = &bgrx[(static_cast<std::size_t>(y) * kWidth + x) * 4];
            std::uint32_t rgb = ((x * 255 / kWidth) << 16) | ((y * 255 / kHeight) << 8) | ((x + y) % 256);
            if (x >= 40 && x < 140 && y >= 40 && y < 140)
                rgb = 0xff0000;
            else if (x >= 180 && x < 280 && y >= 40 && y < 140)
                rgb = 0x00ff00;
            else if (x >= 320 && x < 420 && y >= 40 && y < 140)
                rgb = 0x0000ff;
            else if (x >= 40 && x < 300 && y >= 200 && y < 320)
                rgb = ((x / 8 + y / 8) % 2) ? 0xffffff : 0x202020;
            else if (x >= 340 && x < 600 && y >= 200 && y < 320 && x % 14 < 3)
                rgb = 0x000000;
            p[0] = rgb & 0xff;
            p[1] = (rgb >> 8) & 0xff;
            p[2] = (rgb >> 16) & 0xff;
        }
    }
    return bgrx;
}

// The plain road: libturbojpeg converting the BGRX pixels itself, with the capture's settings.
std::vector<std::uint8_t> plainJpeg(const QImage& picture)
{
    return compressJpeg([&](void* handle, unsigned char** out, unsigned long* size) {
        return tjCompress2(static_cast<tjhandle>(handle), picture.constBits(), picture.width(),
                           static_cast<int>(picture.bytesPerLine()), picture.height(), TJPF_BGRX, out, size, TJSAMP_420,
                           80, TJFLAG_FASTDCT);
    });
}

struct Difference {
    double mean = 0; // per channel, over the compared pixels
    int worst = 0;
};

// Compares every pixel except the corner holding the pointer, which the capture draws in.
Difference compare(const DecodedImage& a, const DecodedImage& b, int pointerCorner)
{
    Difference d;
    long long sum = 0;
    long long count = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (x >= a.width - pointerCorner && y >= a.height - pointerCorner)
                continue;
            const std::uint32_t p = a.at(x, y);
            const std::uint32_t q = b.at(x, y);
            for (int shift : {0, 8, 16}) {
                const int delta =
                    std::abs(static_cast<int>((p >> shift) & 0xff) - static_cast<int>((q >> shift) & 0xff));
                sum += delta;
                d.worst = std::max(d.worst, delta);
                ++count;
            }
        }
    }
    d.mean = count ? static_cast<double>(sum) / static_cast<double>(count) : 0;
    return d;
}

TEST(StillPicture, MatchesThePlainEncodeOfAKnownPictureAtFullAndReducedSize)
{
    Xvfb xvfb(Xvfb::Options{kWidth, kHeight, 24});
    std::vector<std::uint8_t> picture = knownPicture();
    XClient client(xvfb.display());
    client.setRootPicture(picture.data(), kWidth, kHeight);
    client.warpPointer(kWidth - 1, kHeight - 1); // the pointer's image hangs off the corner
    client.sync();
    HostUnderTest host(xvfb.display());
    ASSERT_TRUE(host.ready());
    const QImage screen(picture.data(), kWidth, kHeight, kWidth * 4, QImage::Format_RGB32);

    for (const double scale : {1.0, 0.7, 0.5}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const Json answer = host.value("captureScreen", Json{{"scale", scale}, {"display", 1}});
        ASSERT_TRUE(answer.is_object());
        const DecodedImage captured = decodeJpeg(imageBytes(answer));
        const int width = answer["width"];
        const int height = answer["height"];
        ASSERT_EQ(captured.width, width);
        ASSERT_EQ(captured.height, height);
        // The conversion: the same scaled pixels, converted and encoded by libjpeg alone. Two
        // encodes of one picture differ by JPEG's rounding; a swapped channel, a shifted chroma
        // plane or a misplaced band of rows moves the mean by tens.
        host::FrameScaler scaler;
        const host::FrameView full{picture.data(), kWidth, kHeight, kWidth * 4};
        const host::FrameView scaled = scale == 1.0 ? full : scaler.scale(full, {width, height});
        const QImage scaledPixels(scaled.pixels, scaled.width, scaled.height, scaled.stride, QImage::Format_RGB32);
        const Difference conversion = compare(captured, decodeJpeg(plainJpeg(scaledPixels)), 40);
        EXPECT_LE(conversion.mean, 2.0) << "worst " << conversion.worst;
        EXPECT_LE(conversion.worst, 48);
        // The scaling: Qt's area average. Edges fall a little differently between the filters
        // (bilinear between 1/2 and 1), a wrong row or column would not.
        const QImage averaged = screen.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const Difference scaling = compare(captured, decodeJpeg(plainJpeg(averaged)), 40);
        EXPECT_LE(scaling.mean, 4.0) << "worst " << scaling.worst;
        // The saturated blocks keep their colours.
        const auto at = [&](int x, int y) { return captured.at(int(x * scale), int(y * scale)); };
        EXPECT_TRUE(closeColour(at(90, 90), 0xff0000));
        EXPECT_TRUE(closeColour(at(230, 90), 0x00ff00));
        EXPECT_TRUE(closeColour(at(370, 90), 0x0000ff));
    }
}

// After the first capture the pixels are asked for in pieces and each strip is scaled and encoded as
// soon as its rows have come, the pointer drawn into each piece as it lands. Against a capturer
// that grabs the same screen all at once, the answer must be the same bytes: a strip that read rows
// before they came would show the previous picture, a pointer straddling two pieces drawn twice or
// half would show too.
TEST(StillPicture, PixelsArrivingInPiecesEncodeAsTheWholeGrab)
{
    Xvfb xvfb(Xvfb::Options{kWidth, kHeight, 24});
    const std::vector<std::uint8_t> before = knownPicture();
    std::vector<std::uint8_t> after = before;
    for (std::uint8_t& byte : after)
        byte = static_cast<std::uint8_t>(255 - byte);
    XClient client(xvfb.display());
    // Half the height is a piece boundary for any number of pieces that is even.
    client.warpPointer(kWidth / 2, kHeight / 2 - 6);
    for (const double scale : {1.0, 0.7}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const Json argument{{"scale", scale}, {"display", 1}};
        client.setRootPicture(before.data(), kWidth, kHeight);
        HostUnderTest host(xvfb.display());
        ASSERT_TRUE(host.ready());
        ASSERT_TRUE(host.value("captureScreen", argument).is_object()); // the area to ask for next time
        client.setRootPicture(after.data(), kWidth, kHeight);
        const Json arriving = host.value("captureScreen", argument);
        HostUnderTest fresh(xvfb.display());
        const Json whole = fresh.value("captureScreen", argument);
        ASSERT_TRUE(arriving.is_object());
        ASSERT_TRUE(whole.is_object());
        EXPECT_TRUE(imageBytes(arriving) == imageBytes(whole));
    }
}

} // namespace
