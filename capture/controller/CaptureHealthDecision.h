#pragma once

#include <QSize>

#include <cstdint>
#include <optional>

namespace vidmira {

// The health monitor's constants; its comparisons use exactly these numbers.
inline constexpr double captureModeSettleDuration = 12.0;
inline constexpr double stalledCaptureRecoveryInterval = 10.0;
inline constexpr double deliveredFrameMismatchRecoveryInterval = 2.0;
inline constexpr double stalledCaptureGraphRebuildMinimumInterval = 45.0;
inline constexpr std::int64_t stalledCaptureGraphRebuildAttemptCount = 4;
// A capture is stalled when its newest frame is older than this.
inline constexpr double capturedFrameStallThreshold = 2.0;
// A device rate within this many frames per second of the selected one counts as equal.
inline constexpr double captureFrameRateTolerance = 0.05;

// All monitor times are seconds of the process clock's uptime, with 0 meaning never.
// "Never" is tested as such and not left to arithmetic: shortly after boot a time stamp
// of 0 would otherwise look recent.

// The device runs another format than the selected one, or a rate more than the
// tolerance away from the selected rate.
bool isCaptureModeDrift(bool formatsEqual, double actualFrameRate, double selectedFrameRate);

// Frames arrive in another size than the selected format's. A missing frame, or one
// with a side of 0 or less, is no drift.
bool isDeliveredSizeDrift(const std::optional<QSize>& delivered, QSize selected);

bool isCaptureStalled(double now, double lastFrameArrival);

// At least the recovery interval since the last stalled-capture recovery attempt.
bool isRecoverySpacingElapsed(double now, double lastRecoveryAttempt);

// The settle window after a mode was applied or reasserted at now; it never shrinks.
double raisedSettleUntil(double settleUntil, double now);

// What one check of the capture's health finds and does, in the order the check
// decides: the idle cases first, then a right mode (healthy or stalled), then a drift.
enum class CaptureHealthAction {
    reportNoActiveDevice,
    reportNoSelectedFormat,
    reportNoDeviceFormats,
    markHealthy,              // the mode is right and frames arrive: the stall count starts over
    waitOutStallWhileSettling, // stalled inside the settle window: nothing, not even a log line
    waitForRecoverySpacing,    // stalled, but the last attempt is too recent
    recoverStalledStream,      // reassert "stalled stream", then recommit or rebuild
    waitOutDriftWhileSettling, // drift inside the settle window
    waitForStalledDriftSpacing, // stalled drift, but the last attempt is too recent
    recoverStalledDrift,        // reassert "stalled mismatch", then recommit or rebuild
    reassertDrift,              // frames arrive in the wrong mode: reassert "mode mismatch"
};

struct CaptureHealthReadings {
    bool hasActiveDevice = false;
    bool hasSelectedFormat = false;
    bool deviceListsFormats = false;
    bool modeDrift = false;
    bool sizeDrift = false;
    bool stalled = false;
    // The check was asked for at once by a wrongly sized frame.
    bool immediate = false;
    double now = 0;
    double settleUntil = 0;
    double lastRecoveryAttempt = 0;
};

struct CaptureHealthDecision {
    CaptureHealthAction action = CaptureHealthAction::reportNoActiveDevice;
    // reassertDrift inside the settle window: an immediate check found wrongly sized
    // frames while frames arrive, which is not worth waiting out.
    bool reassertsBeforeSettleEnds = false;

    friend bool operator==(const CaptureHealthDecision&, const CaptureHealthDecision&) = default;
};

CaptureHealthDecision decideCaptureHealth(const CaptureHealthReadings& readings);

// Counting one stalled-capture recovery attempt: a rebuild is due once enough attempts
// have failed to bring frames back and the last rebuild is long enough ago.
struct GraphRebuildDecision {
    bool rebuild = false;
    std::int64_t attemptCount = 0; // the count after this attempt
    double lastRebuild = 0;        // the rebuild time after this attempt

    friend bool operator==(const GraphRebuildDecision&, const GraphRebuildDecision&) = default;
};

GraphRebuildDecision decideGraphRebuild(std::int64_t attemptCount, double lastRebuild, double now);

// The frame path's reaction to one delivered frame: a frame of the right size clears
// the throttle; a wrongly sized one asks for an immediate check at most once per
// deliveredFrameMismatchRecoveryInterval.
struct DeliveredFrameCheck {
    bool checkNow = false;
    double lastCheck = 0; // the throttle's time stamp after this frame

    friend bool operator==(const DeliveredFrameCheck&, const DeliveredFrameCheck&) = default;
};

DeliveredFrameCheck decideDeliveredFrameCheck(bool sizeMatches, double now, double lastCheck);

} // namespace vidmira
