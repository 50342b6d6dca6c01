#include "capture/controller/CaptureHealthDecision.h"

#include <algorithm>
#include <cmath>

namespace vidmira {
namespace {

// Seconds since stamp, or absent when stamp is 0 (never).
std::optional<double> secondsSince(double now, double stamp)
{
    if (stamp == 0)
        return std::nullopt;
    return now - stamp;
}

} // namespace

bool isCaptureModeDrift(bool formatsEqual, double actualFrameRate, double selectedFrameRate)
{
    return !formatsEqual || std::abs(actualFrameRate - selectedFrameRate) > captureFrameRateTolerance;
}

bool isDeliveredSizeDrift(const std::optional<QSize>& delivered, QSize selected)
{
    if (!delivered || delivered->width() <= 0 || delivered->height() <= 0)
        return false;
    return *delivered != selected;
}

bool isCaptureStalled(double now, double lastFrameArrival)
{
    const auto age = secondsSince(now, lastFrameArrival);
    return !age || *age > capturedFrameStallThreshold;
}

bool isRecoverySpacingElapsed(double now, double lastRecoveryAttempt)
{
    const auto age = secondsSince(now, lastRecoveryAttempt);
    return !age || *age >= stalledCaptureRecoveryInterval;
}

double raisedSettleUntil(double settleUntil, double now)
{
    return std::max(settleUntil, now + captureModeSettleDuration);
}

CaptureHealthDecision decideCaptureHealth(const CaptureHealthReadings& r)
{
    using Action = CaptureHealthAction;
    if (!r.hasActiveDevice)
        return {Action::reportNoActiveDevice};
    if (!r.hasSelectedFormat)
        return {Action::reportNoSelectedFormat};
    if (!r.deviceListsFormats)
        return {Action::reportNoDeviceFormats};

    const bool settling = r.now < r.settleUntil;
    const bool spacingElapsed = isRecoverySpacingElapsed(r.now, r.lastRecoveryAttempt);

    if (!r.modeDrift && !r.sizeDrift) {
        if (!r.stalled)
            return {Action::markHealthy};
        if (settling)
            return {Action::waitOutStallWhileSettling};
        if (!spacingElapsed)
            return {Action::waitForRecoverySpacing};
        return {Action::recoverStalledStream};
    }

    const bool early = r.immediate && r.sizeDrift && !r.stalled;
    if (settling && !early)
        return {Action::waitOutDriftWhileSettling};
    if (r.stalled) {
        // Only reachable outside the settle window: an early reassert needs frames.
        if (!spacingElapsed)
            return {Action::waitForStalledDriftSpacing};
        return {Action::recoverStalledDrift};
    }
    return {Action::reassertDrift, settling};
}

GraphRebuildDecision decideGraphRebuild(std::int64_t attemptCount, double lastRebuild, double now)
{
    const std::int64_t count = attemptCount + 1;
    const auto sinceRebuild = secondsSince(now, lastRebuild);
    const bool rebuildSpacingElapsed = !sinceRebuild || *sinceRebuild >= stalledCaptureGraphRebuildMinimumInterval;
    if (count >= stalledCaptureGraphRebuildAttemptCount && rebuildSpacingElapsed)
        return {true, 0, now};
    return {false, count, lastRebuild};
}

DeliveredFrameCheck decideDeliveredFrameCheck(bool sizeMatches, double now, double lastCheck)
{
    if (sizeMatches)
        return {false, 0};
    const auto sinceCheck = secondsSince(now, lastCheck);
    if (!sinceCheck || *sinceCheck >= deliveredFrameMismatchRecoveryInterval)
        return {true, now};
    return {false, lastCheck};
}

} // namespace vidmira
