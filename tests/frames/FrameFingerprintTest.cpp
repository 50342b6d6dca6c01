/*
 * Checks the reduction of a frame to a small grid of brightness samples, and the comparison of two
 * such grids. Synthetic frames with known pixel values go through the sampler, whose result holds
 * either samples or a failure reason. Cropped areas are compared with whole-pixel areas that
 * should give the same grid, which avoids listing thousands of expected values. The difference
 * tests then work on hand-made grids without a frame.
 */
#include "frames/FrameFingerprint.h"

#include "BgraTestFrames.h"

#include <gtest/gtest.h>

#include <limits>

namespace vidmira {
namespace {

using testing::Bgra;
using testing::makeBgraFrame;

TEST(FrameFingerprint, TinyFrameRepeatsEachPixelOverItsQuarterOfTheGrid)
{
    // Grey levels pass through the luma weights unchanged (they add up to 256).
    const std::uint8_t level[2][2] = {{10, 80}, {150, 220}};
    // The lambda receives x before y, but the table is indexed by row first.
    auto frame = makeBgraFrame(2, 2, [&](int x, int y) {
        const std::uint8_t v = level[y][x];
        return Bgra{v, v, v, 255};
    });
    auto result = sampleFrameFingerprint(*frame, std::nullopt, 64, 36);
    ASSERT_FALSE(result.failure);
    ASSERT_EQ(result.samples.size(), 2304u);
    for (int row = 0; row < 36; ++row) {
        // Each source pixel covers 32 columns and 18 rows of the 64 x 36 grid, so the value
        // changes at column 32 and row 18. Samples are stored row by row, at row * 64 + column.
        for (int column = 0; column < 64; ++column)
            ASSERT_EQ(result.samples[row * 64 + column], level[row < 18 ? 0 : 1][column < 32 ? 0 : 1])
                << "row " << row << " column " << column;
    }
}

TEST(FrameFingerprint, LumaWeightsTruncate)
{
    struct Case {
        Bgra colour;
        std::uint8_t luma;
    };
    // Colours are listed blue, green, red, alpha. The expected values fit weights of 19, 183 and
    // 54 over 256: for blue 10, green 20 and red 30 the sum is 190 + 3660 + 1620 = 5470, and 5470
    // / 256 = 21.37 is cut to 21.
    const Case cases[] = {
        {{255, 255, 255, 255}, 255}, {{0, 0, 255, 255}, 53}, {{0, 255, 0, 255}, 182},
        {{255, 0, 0, 255}, 18},      {{0, 0, 0, 255}, 0},     {{10, 20, 30, 0}, 21}, // alpha plays no part
    };
    for (const auto& c : cases) {
        auto frame = makeBgraFrame(1, 1, [&](int, int) { return c.colour; });
        // A one-by-one grid over a one-pixel frame returns that pixel's luma alone.
        auto result = sampleFrameFingerprint(*frame, std::nullopt, 1, 1);
        ASSERT_EQ(result.samples, FrameFingerprint{c.luma}) << int(c.colour.r) << "," << int(c.colour.g) << ","
                                                             << int(c.colour.b);
    }
}

TEST(FrameFingerprint, PaddedRowsAreSkippedByTheStride)
{
    // 3 x 2 pixels in rows of 20 bytes: 8 bytes of bright padding after each row.
    auto padded = makeBgraFrame(3, 2, testing::gradient, 20, 0xFF);
    auto tight = makeBgraFrame(3, 2, testing::gradient);
    auto fromPadded = sampleFrameFingerprint(*padded, std::nullopt, 3, 2);
    // The gradient gives 0, 7, 14 in the first row and 13, 20, 27 in the second. A reader that
    // assumed 12-byte rows would start the second row in the padding and return 255.
    EXPECT_EQ(fromPadded.samples, (FrameFingerprint{0, 7, 14, 13, 20, 27}));
    EXPECT_EQ(fromPadded.samples, sampleFrameFingerprint(*tight, std::nullopt, 3, 2).samples);
}

TEST(FrameFingerprint, CaptureAreaSamplesOnlyItsPartOfTheFrame)
{
    auto frame = makeBgraFrame(1920, 1080, testing::gradient);
    struct Case {
        QRectF area;
        QRectF equivalent;
    };
    // The second rectangle is the first one turned to a positive size, clipped to the frame and
    // widened to whole pixels. For example, x from -100 to 200 becomes 0 to 200.
    const Case cases[] = {
        {{-100, -50, 300, 200}, {0, 0, 200, 150}},       // partly off the top-left corner
        {{400, 300, -200, -100}, {200, 200, 200, 100}},  // negative size
        {{1800, 1000, 500, 500}, {1800, 1000, 120, 80}}, // partly off the bottom-right corner
        {{12.7, 40.2, 640.9, 360.0}, {12, 40, 642, 361}}, // sub-pixel edges round outward
    };
    for (const auto& c : cases) {
        auto cropped = sampleFrameFingerprint(*frame, c.area, 64, 36);
        auto reference = sampleFrameFingerprint(*frame, c.equivalent, 64, 36);
        ASSERT_FALSE(cropped.failure);
        EXPECT_EQ(cropped.samples, reference.samples) << c.area.x() << "," << c.area.y();
        // Without this check, a sampler that ignored the area would pass, since both earlier calls
        // would return the whole frame's samples.
        EXPECT_NE(cropped.samples, sampleFrameFingerprint(*frame, std::nullopt, 64, 36).samples);
    }
}

TEST(FrameFingerprint, FailuresAreAbsent)
{
    auto frame = makeBgraFrame(1920, 1080, testing::gradient);
    struct Case {
        const char* what;
        std::optional<QRectF> area;
        int columns;
        int rows;
        FrameFingerprintFailure failure;
    };
    // The right-edge case starts at x 1920, one past the last column, so the overlap has no width.
    // The huge case ends near -9e299, far beyond the integer range, so it must be refused before
    // its coordinates are turned into pixel indices.
    const Case cases[] = {
        {"no columns", std::nullopt, 0, 36, FrameFingerprintFailure::emptyGrid},
        {"negative rows", std::nullopt, 64, -1, FrameFingerprintFailure::emptyGrid},
        {"wholly outside", QRectF(2000, 0, 100, 100), 64, 36, FrameFingerprintFailure::emptyRegion},
        {"touching the right edge", QRectF(1920, 0, 100, 100), 64, 36, FrameFingerprintFailure::emptyRegion},
        {"under a pixel wide", QRectF(10.5, 10.5, 0.4, 30), 64, 36, FrameFingerprintFailure::emptyRegion},
        {"zero high", QRectF(10, 10, 30, 0), 64, 36, FrameFingerprintFailure::emptyRegion},
        {"huge but outside", QRectF(-1e300, -1e300, 1e299, 1e299), 64, 36, FrameFingerprintFailure::emptyRegion},
    };
    for (const auto& c : cases) {
        // A failed call must also leave the samples empty, so a partly filled grid can't be
        // mistaken for a result.
        auto result = sampleFrameFingerprint(*frame, c.area, c.columns, c.rows);
        EXPECT_EQ(result.failure, c.failure) << c.what;
        EXPECT_TRUE(result.samples.empty()) << c.what;
    }

    // Four pixels at two bytes each fill the 8-byte stride, so the layout is valid and the format
    // is the sole reason for the failure.
    auto yuyv = platform::VideoFrame::allocate(4, 4, platform::pixelformat::yuyv, 8);
    EXPECT_EQ(sampleFrameFingerprint(*yuyv, std::nullopt, 64, 36).failure, FrameFingerprintFailure::notBGRA);
    EXPECT_EQ(frameFingerprintSkippedText(), "Frame fingerprint skipped: expected BGRA pixel buffer.");

    // A stride shorter than a row would read past the frame.
    auto shortRows = platform::VideoFrame::allocate(4, 4, platform::pixelformat::bgra, 8);
    EXPECT_EQ(sampleFrameFingerprint(*shortRows, std::nullopt, 64, 36).failure, FrameFingerprintFailure::unreadable);
}

TEST(FrameFingerprint, HugeAreaCoveringTheFrameSamplesTheWholeFrame)
{
    auto frame = makeBgraFrame(64, 36, testing::gradient);
    // A quarter of the maximum keeps the width 2 * big and the right edge finite; a width of twice
    // the maximum would overflow to infinity.
    const double big = std::numeric_limits<double>::max() / 4;
    EXPECT_EQ(sampleFrameFingerprint(*frame, QRectF(-big, -big, 2 * big, 2 * big), 64, 36).samples,
              sampleFrameFingerprint(*frame, std::nullopt, 64, 36).samples);
}

TEST(FrameFingerprintDifference, CountsSamplesAtLeastSixteenApart)
{
    // Starting at 100 leaves room to shift by 16 either way without wrapping the 8-bit samples.
    // Parentheses build 2304 equal samples, whereas the braces further down list the samples
    // themselves.
    const FrameFingerprint base(2304, 100);
    auto shifted = [&](int count, int by) {
        FrameFingerprint other = base;
        for (int k = 0; k < count; ++k)
            other[k] = std::uint8_t(other[k] + by);
        return other;
    };
    struct Case {
        const char* what;
        FrameFingerprint a;
        FrameFingerprint b;
        double difference;
    };
    // The result is the share of samples that changed, not how far they moved, so 15 everywhere
    // counts as no change. The extremes would catch a subtraction done in 8 bits, where 0 - 255
    // wraps to 1. Empty grids and unequal lengths can't be compared and count as wholly different,
    // even when both are empty.
    const Case cases[] = {
        {"equal", base, base, 0.0},
        {"15 everywhere", base, shifted(2304, 15), 0.0},
        {"16 in 35 places", base, shifted(35, 16), 35.0 / 2304.0},
        {"-16 in 35 places", base, shifted(35, -16), 35.0 / 2304.0},
        {"16 in 34 places", base, shifted(34, 16), 34.0 / 2304.0},
        {"extremes", FrameFingerprint{0, 255}, FrameFingerprint{255, 0}, 1.0},
        {"empty first", {}, base, 1.0},
        {"both empty", {}, {}, 1.0},
        {"lengths differ", base, FrameFingerprint(2303, 100), 1.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(frameFingerprintDifference(c.a, c.b), c.difference) << c.what;

    // These two checks hold the threshold above 34 / 2304, about 0.01476, and no higher than 35 /
    // 2304, about 0.01519. Changing the grid size or the threshold moves the number of samples
    // needed.
    EXPECT_GE(frameFingerprintDifference(base, shifted(35, 16)), frameFingerprintChangeThreshold);
    EXPECT_LT(frameFingerprintDifference(base, shifted(34, 16)), frameFingerprintChangeThreshold);
}

} // namespace
} // namespace vidmira
