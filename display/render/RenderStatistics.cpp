#include "display/render/RenderStatistics.h"

#include "platform/text/NumberText.h"

#include <cmath>
#include <limits>

namespace vidmira {

int sourceDropsForGap(double gapSeconds, double sourceFPS)
{
    const double rate = std::isfinite(sourceFPS) && sourceFPS > 1 ? sourceFPS : 1.0;
    const double interval = 1.0 / rate;
    if (!std::isfinite(gapSeconds) || gapSeconds <= 1.5 * interval)
        return 0;
    const double missed = std::trunc(gapSeconds / interval) - 1;
    if (missed < 1)
        return 0;
    if (missed >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(missed);
}

std::int64_t expectedDraws(double elapsedSeconds, double sourceFPS)
{
    const double product = elapsedSeconds * sourceFPS;
    if (!std::isfinite(product) || product <= 0)
        return 0;
    if (product >= 9.0e18)
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(product);
}

void DrawStatistics::recordDraw(double now, double sourceFPS)
{
    ++frameCount;
    ++totalRenderedFrames;
    const double elapsed = now - lastFPSUpdate;
    if (elapsed >= 1.0) {
        smoothedFPS = static_cast<double>(frameCount) / elapsed;
        frameCount = 0;
        lastFPSUpdate = now;
    }
    lastDrawTime = now;
    const auto expected = expectedDraws(now - renderStartTime, sourceFPS);
    droppedFramesRender = expected > totalRenderedFrames ? expected - totalRenderedFrames : 0;
}

bool fpsLogDue(double now, double lastLog, const RenderingSettings& settings)
{
    return !settings.metricsOverlayEnabled && !settings.consoleOverlayEnabled
        && now - lastLog >= consoleFPSLogInterval;
}

QString fpsLogLine(double smoothedFPS, std::int64_t sourceDrops, std::int64_t renderDrops)
{
    return QStringLiteral("🎥 FPS: ") + platform::fixedQ(smoothedFPS, 1) + QStringLiteral(", Dropped frames: ")
        + QString::number(sourceDrops) + QStringLiteral(" input, ") + QString::number(renderDrops)
        + QStringLiteral(" output");
}

QString droppedFramesText(std::int64_t sourceDrops, std::int64_t renderDrops)
{
    return QString::number(sourceDrops) + QStringLiteral(" input, ") + QString::number(renderDrops)
        + QStringLiteral(" output");
}

QString renderFPSText(double smoothedFPS)
{
    return platform::fixedQ(smoothedFPS, 1);
}

QString refreshRateText(double hertz)
{
    return platform::fixedQ(hertz, 1) + QStringLiteral(" Hz");
}

double refreshRateFromPeriod(std::int64_t timeValue, std::int64_t timeScale)
{
    if (timeValue >= 1 && timeScale >= 1)
        return static_cast<double>(timeScale) / static_cast<double>(timeValue);
    return 60.0;
}

} // namespace vidmira
