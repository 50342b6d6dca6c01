#include "display/render/RenderStatistics.h"

#include <gtest/gtest.h>

#include <limits>

namespace vidmira {
namespace {

TEST(RenderStatisticsTest, SourceDropsForAGap)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double gap;
        double fps;
        int drops;
    } cases[] = {
        {0.055, 60, 2}, {0.030, 60, 0}, {10.0, 60, 599}, {1.0 / 60, 60, 0},
        // Under two intervals nothing counts: the 1.5 test only decides whether to count.
        {0.033, 60, 0},
        // No active mode: one frame a second.
        {1.9, 0, 0}, {2.0, 0, 1},
        // A rate that is no finite number counts as 1 and never reaches an integer cast.
        {3.0, nan, 2}, {3.0, inf, 2}, {3.0, -5, 2}, {inf, 60, 0}, {1e300, 60, std::numeric_limits<int>::max()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sourceDropsForGap(c.gap, c.fps), c.drops) << "gap " << c.gap << " fps " << c.fps;
}

TEST(RenderStatisticsTest, DrawStatisticsWindowAndRenderDrops)
{
    DrawStatistics stats(100.0);
    stats.recordDraw(100.5, 30);
    EXPECT_EQ(stats.smoothedFPS, 0.0) << "a first draw within one second leaves it at 0";
    EXPECT_EQ(stats.droppedFramesRender, 14);

    DrawStatistics late(100.0);
    late.recordDraw(103.0, 30);
    EXPECT_NEAR(late.smoothedFPS, 1.0 / 3.0, 1e-9);
    EXPECT_EQ(late.frameCount, 0);
    EXPECT_EQ(late.lastFPSUpdate, 103.0);

    DrawStatistics ahead(100.0);
    for (int draw = 0; draw < 5; ++draw)
        ahead.recordDraw(100.01, 30);
    EXPECT_EQ(ahead.droppedFramesRender, 0) << "never negative";

    DrawStatistics noRate(100.0);
    noRate.recordDraw(200.0, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(noRate.droppedFramesRender, 0);
}

TEST(RenderStatisticsTest, FpsLineAtMostEveryTenSecondsAndNeverUnderAnOverlay)
{
    struct Case {
        double now;
        bool metrics;
        bool console;
        bool due;
    } cases[] = {
        {110.0, false, false, true}, {109.9, false, false, false},
        {110.0, true, false, false}, {110.0, false, true, false}, {110.0, true, true, false},
    };
    for (const auto& c : cases) {
        RenderingSettings settings;
        settings.metricsOverlayEnabled = c.metrics;
        settings.consoleOverlayEnabled = c.console;
        EXPECT_EQ(fpsLogDue(c.now, 100.0, settings), c.due) << c.now << c.metrics << c.console;
    }
}

TEST(RenderStatisticsTest, Texts)
{
    EXPECT_EQ(refreshRateText(refreshRateFromPeriod(1001, 60000)), QStringLiteral("59.9 Hz"));
    EXPECT_EQ(refreshRateFromPeriod(0, 60000), 60.0);
    EXPECT_EQ(refreshRateFromPeriod(1001, 0), 60.0);
    EXPECT_EQ(fpsLogLine(59.94, 3, 7), QStringLiteral("🎥 FPS: 59.9, Dropped frames: 3 input, 7 output"));
    EXPECT_EQ(droppedFramesText(0, 12), QStringLiteral("0 input, 12 output"));
    EXPECT_EQ(renderFPSText(0.3), QStringLiteral("0.3"));
}

} // namespace
} // namespace vidmira
