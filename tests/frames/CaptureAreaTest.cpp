/*
 * Checks how a requested capture rectangle becomes a region of a frame, and how it is written as
 * text. One table feeds the same rectangle to the clipping, fingerprint and crop functions, so
 * their differing answers stand side by side. The text tests cover the log form, which keeps
 * fractions, and the metric form, which drops them, along with the conversion to integers beneath
 * such values and the check for finite coordinates.
 */
#include "frames/CaptureAreaGeometry.h"
#include "frames/CaptureAreaText.h"

#include "tests/support/LocaleGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vidmira {
namespace {

TEST(CaptureAreaGeometry, RegionTable)
{
    const QSize frame(1920, 1080);
    struct Case {
        const char* what;
        QRectF area;
        std::optional<QRectF> onFrame;
        bool fingerprintable;
        std::optional<QRect> crop;
    };
    // Clipping keeps fractions, while the crop rounds outward to whole pixels. For the sub-pixel
    // case the right edge is 12.7 + 640.9 = 653.6, which rounds up to 654, and 654 - 12 gives the
    // width 642. An area 0.4 wide still yields a one-pixel crop but no fingerprint region, so the
    // two answers must not be taken as interchangeable.
    const Case cases[] = {
        {"inside", {100, 100, 640, 360}, QRectF(100, 100, 640, 360), true, QRect(100, 100, 640, 360)},
        {"partly outside top-left", {-100, -50, 300, 200}, QRectF(0, 0, 200, 150), true, QRect(0, 0, 200, 150)},
        {"partly outside bottom-right", {1800, 1000, 500, 500}, QRectF(1800, 1000, 120, 80), true,
         QRect(1800, 1000, 120, 80)},
        {"negative size", {400, 300, -200, -100}, QRectF(200, 200, 200, 100), true, QRect(200, 200, 200, 100)},
        {"wholly outside", {2000, 0, 100, 100}, std::nullopt, false, std::nullopt},
        {"wholly outside above", {0, -200, 100, 100}, std::nullopt, false, std::nullopt},
        {"sub-pixel edges", {12.7, 40.2, 640.9, 360.0}, QRectF(12.7, 40.2, 640.9, 360.0), true,
         QRect(12, 40, 642, 361)},
        {"under a pixel wide", {10.5, 10.5, 0.4, 30}, QRectF(10.5, 10.5, 0.4, 30), false, QRect(10, 10, 1, 31)},
        {"the whole frame and more", {-1, -1, 5000, 5000}, QRectF(0, 0, 1920, 1080), true, QRect(0, 0, 1920, 1080)},
        {"empty", {50, 50, 0, 0}, std::nullopt, false, std::nullopt},
    };
    for (const auto& c : cases) {
        // QRectF equality is approximate, so tiny rounding errors from adding and subtracting
        // edges don't fail a case.
        EXPECT_EQ(captureAreaOnFrame(c.area, frame), c.onFrame) << c.what;
        EXPECT_EQ(fingerprintRegion(c.area, frame).has_value(), c.fingerprintable) << c.what;
        EXPECT_EQ(snapshotCropRect(c.area, frame), c.crop) << c.what;
    }
}

TEST(CaptureAreaText, LogAndMetricTexts)
{
    struct Case {
        QRectF area;
        const char* log;
        const char* metric;
    };
    const double huge = 1e19;
    // The metric text puts the size first and cuts toward zero, so -200.9 becomes -200 and -0.5
    // becomes 0 without a minus sign. The log text keeps the sign of the size and shows at least
    // one decimal.
    const Case cases[] = {
        {{12.7, 40.2, 640.9, 360.0}, "(12.7, 40.2, 640.9, 360.0)", "640x360 at (12,40)"},
        {{12, 40, 640, 360}, "(12.0, 40.0, 640.0, 360.0)", "640x360 at (12,40)"},
        {{400.9, 300, -200.9, -100.5}, "(400.9, 300.0, -200.9, -100.5)", "-200x-100 at (400,300)"},
        {{-0.5, -1.5, 0.25, 1e-3}, "(-0.5, -1.5, 0.25, 0.001)", "0x0 at (0,-1)"},
        {{-huge, huge, 1, 1}, "(-10000000000000000000.0, 10000000000000000000.0, 1.0, 1.0)",
         "1x1 at (-9223372036854775808,9223372036854775807)"},
    };
    // A locale with a decimal comma must not reach the texts.
    testing::GermanLocale german;
    for (const auto& c : cases) {
        EXPECT_EQ(captureAreaText(c.area), QString::fromUtf8(c.log));
        EXPECT_EQ(captureAreaMetricText(c.area), QString::fromUtf8(c.metric));
    }
}

TEST(CaptureAreaText, TruncationSaturatesAtTheIntegerRange)
{
    using Limits = std::numeric_limits<std::int64_t>;
    struct Case {
        double value;
        std::int64_t truncated;
    };
    // Converting an out-of-range double to an integer is undefined in C++, so the limits must be
    // tested before the cast. The maximum itself, 2^63 - 1, has no exact double: the neighbours
    // are 2^63, which saturates, and 2^63 - 1024, which converts exactly.
    const Case cases[] = {
        {640.9, 640},
        {-200.9, -200},
        {9223372036854775808.0, Limits::max()},
        {-9223372036854775808.0, Limits::min()},
        {-1e300, Limits::min()},
        {std::numeric_limits<double>::max(), Limits::max()},
        {9223372036854774784.0, 9223372036854774784}, // the largest double below 2^63
    };
    for (const auto& c : cases)
        EXPECT_EQ(truncatedSaturated(c.value), c.truncated) << c.value;
}

TEST(CaptureAreaText, FiniteRectangles)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Very large, zero and negative values are still finite; the cases below spoil x, y, width and
    // height in turn.
    EXPECT_TRUE(isFiniteRect({1e300, -1e300, 0, -5}));
    EXPECT_FALSE(isFiniteRect({nan, 0, 10, 10}));
    EXPECT_FALSE(isFiniteRect({0, inf, 10, 10}));
    EXPECT_FALSE(isFiniteRect({0, 0, -inf, 10}));
    EXPECT_FALSE(isFiniteRect({0, 0, 10, nan}));
}

} // namespace
} // namespace vidmira
