#pragma once

#include "renderingsettings/RenderingSettings.h"

#include <QString>

#include <cstdint>

namespace vidmira {

// Frames the source skipped before a frame that came gap seconds after the previous one,
// at the source's nominal rate. A rate that is not finite or not above 1 counts as 1.
int sourceDropsForGap(double gapSeconds, double sourceFPS);

// Draws that should have happened in elapsed seconds at the source's rate, truncated;
// 0 for a rate or a product that is no finite, non-negative number.
std::int64_t expectedDraws(double elapsedSeconds, double sourceFPS);

// The draw-side figures of the renderer, all on the render thread.
struct DrawStatistics {
    explicit DrawStatistics(double setUpTime)
        : lastFPSUpdate(setUpTime)
        , lastDrawTime(setUpTime)
        , renderStartTime(setUpTime)
    {
    }

    // One draw at now: the FPS window, the latest draw time and the render drops.
    void recordDraw(double now, double sourceFPS);

    double smoothedFPS = 0;
    std::int64_t frameCount = 0;
    double lastFPSUpdate;
    double lastDrawTime;
    std::int64_t droppedFramesRender = 0;
    double renderStartTime;
    std::int64_t totalRenderedFrames = 0;
};

inline constexpr double consoleFPSLogInterval = 10.0;

// The FPS line is written at most every interval and only while no overlay is shown, so
// that it never floods a log that is on screen.
bool fpsLogDue(double now, double lastLog, const RenderingSettings& settings);

QString fpsLogLine(double smoothedFPS, std::int64_t sourceDrops, std::int64_t renderDrops);
QString droppedFramesText(std::int64_t sourceDrops, std::int64_t renderDrops);
QString renderFPSText(double smoothedFPS);
QString refreshRateText(double hertz);

// A refresh period of value/scale seconds as a rate; 60 when either is below 1.
double refreshRateFromPeriod(std::int64_t timeValue, std::int64_t timeScale);

} // namespace vidmira
