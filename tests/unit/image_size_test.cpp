/*
 * Checks that image sizes are read straight from encoded PNG and JPEG headers, that a scaled
 * capture size is turned back into its source size, that scale and display values are read
 * leniently from JSON, and how a capture region is chosen among several displays. Each truncated,
 * malformed or unknown image is expected to give QSize(0, 0).
 */
#include "remote/capture_pipeline.h"
#include "base/image_size.h"

#include "test_support.h"

#include <gtest/gtest.h>

using namespace lumivo;

TEST(ImageSize, ReadsRealHeadersAndRefusesTruncatedOnes)
{
    const QByteArray png = test::encodedImage("PNG", {321, 123});
    const QByteArray jpeg = test::encodedImage("JPG", {640, 360});
    EXPECT_EQ(pngSize(png), QSize(321, 123));
    EXPECT_EQ(jpegSize(jpeg), QSize(640, 360));
    EXPECT_EQ(imageSize(png), QSize(321, 123));
    EXPECT_EQ(imageSize(jpeg), QSize(640, 360));

    // Each entry must give QSize(0, 0). The 23 bytes of PNG stop one byte short of the signature
    // plus the IHDR width and height. The GIF is not a format these readers know.
    const std::pair<QByteArray, QSize> broken[] = {
        {png.left(23), {0, 0}},
        {jpeg.left(3), {0, 0}},
        {jpeg.left(40), {0, 0}}, // the frame header is cut off
        {QByteArray("\xFF\xD8\xFF\xE0\x00\x01", 6) + QByteArray(20, '\0'), {0, 0}}, // segment length below 2
        {QByteArray("GIF89a") + QByteArray(40, '\0'), {0, 0}},
        {QByteArray(), {0, 0}},
    };
    for (const auto& [data, size] : broken)
        EXPECT_EQ(imageSize(data), size) << data.size();
}

TEST(ImageSize, SourceSizeAndRequestReaders)
{
    EXPECT_EQ(sourceSizeFromScale({960, 540}, 0.5), QSize(1920, 1080));
    // 961 / 0.7 ≈ 1372.86 and 541 / 0.7 ≈ 772.86 come back as 1373 and 773, so the fraction is not
    // simply dropped. A zero side stays zero.
    EXPECT_EQ(sourceSizeFromScale({961, 541}, 0.7), QSize(1373, 773));
    EXPECT_EQ(sourceSizeFromScale({960, 540}, 1.0), QSize(960, 540));
    EXPECT_EQ(sourceSizeFromScale({0, 540}, 0.5), QSize(0, 540));
    // A header's size too large to scale back up (it once overflowed int) stays as it is.
    EXPECT_EQ(sourceSizeFromScale({2'000'000'000, 540}, 0.5), QSize(2'000'000'000, 540));
    EXPECT_EQ(sourceSizeFromScale({960, 2'000'000'000}, 0.01), QSize(960, 2'000'000'000));

    // Anything that is not a finite number, and is not a string holding one after trimming, falls
    // back to 0.7. The integer 2 is taken as 2.0.
    const std::pair<Json, double> scales[] = {{0.5, 0.5},           {"0.25", 0.25}, {"abc", 0.7},      {Json(), 0.7},
                                              {Json::array(), 0.7}, {2, 2.0},       {"nan", 0.7},      {"NaN", 0.7},
                                              {"inf", 0.7},         {"-inf", 0.7},  {"infinity", 0.7}, {"1e999", 0.7},
                                              {" 0.5 ", 0.5}};
    for (const auto& [value, expected] : scales)
        EXPECT_DOUBLE_EQ(readScale(value), expected) << value.dump();
    // Text, null and the fraction 1.5 all give 1. A number written as the string "3" is accepted.
    const std::pair<Json, int> displays[] = {{2, 2}, {"3", 3}, {"x", 1}, {Json(), 1}, {1.5, 1}};
    for (const auto& [value, expected] : displays)
        EXPECT_EQ(readDisplay(value), expected) << value.dump();
}

TEST(ImageSize, CommandLineRegionForADisplay)
{
    const QList<DisplayRect> displays{{0, 0, 1920, 1080}, {-1280, 100, 1280, 1024}, {1920, -200, 800, 600}};
    auto same = [](const std::optional<DisplayRect>& r, double x, double y, double w, double h) {
        return r && r->x == x && r->y == y && r->w == w && r->h == h;
    };
    // Display 1 gives no region. So does display 4, past the three listed, and so does an empty
    // list. Display 2 returns the second rectangle unchanged.
    EXPECT_FALSE(captureRegion(displays, 1).has_value());
    EXPECT_FALSE(captureRegion(displays, 4).has_value());
    EXPECT_FALSE(captureRegion({}, 2).has_value());
    EXPECT_TRUE(same(captureRegion(displays, 2), -1280, 100, 1280, 1024));
    // Zero and negative numbers give the box around every display. x runs from -1280 to 1920 + 800
    // = 2720, so the width is 4000. y runs from -200 to 100 + 1024 = 1124, so the height is 1324.
    EXPECT_TRUE(same(captureRegion(displays, 0), -1280, -200, 4000, 1324));
    EXPECT_TRUE(same(captureRegion(displays, -3), -1280, -200, 4000, 1324));
}
