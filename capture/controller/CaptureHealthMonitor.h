#pragma once

#include "capture/controller/CaptureHealthDecision.h"
#include "capture/controller/ReassertedCaptureMode.h"
#include "platform/dispatch/ThreadingChecks.h"
#include "platform/time/MainTimer.h"
#include "platform/video/CaptureDevice.h"
#include "platform/video/CaptureError.h"
#include "platform/video/CaptureFormat.h"

#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>

namespace vidmira {
class DeviceObj;
} // namespace vidmira

namespace vidmira::controller {

// Once a second it checks the active capture and repairs stalls and drift by reasserting
// the selected mode, recommitting or rebuilding; it publishes what the device really
// delivers.
class CaptureHealthMonitor {
public:
    explicit CaptureHealthMonitor(DeviceObj& owner) : owner_(owner) { }

    enum class ReassertRepeat { always, skipWhenAlreadyApplied };

    const std::optional<QString>& actualCaptureModeText() const { return actualCaptureModeText_; }
    bool captureModeMismatchDetected() const { return captureModeMismatchDetected_; }

    // Main thread.
    void startResolutionMonitor();
    void stopResolutionMonitor();
    void monitorResolutionDebounced();
    void monitorResolution(bool recoverDuringSettleForDeliveredFrameMismatch);
    bool reassertSelectedCaptureMode(const platform::CaptureDevicePtr& device, const platform::CaptureFormatPtr& format,
                                     double frameRate, const QString& reason, ReassertRepeat repeat);
    bool shouldRebuildGraphForStalledCapture(double now);
    void updateActualCaptureModeStatus(const platform::CaptureDevicePtr& device,
                                       platform::CaptureFormatPtr actualFormat, std::optional<double> actualFrameRate,
                                       std::optional<QSize> deliveredFrameSize);
    bool refreshActualCaptureModeStatus();
    bool currentCaptureModeMismatchDetected() const;
    std::optional<QString> expectedCaptureModeDescription() const;
    std::optional<QString> actualCaptureModeDescription() const;
    bool deliveredFrameSizeMatches(const platform::CaptureFormat& format) const;
    // A mode was just applied: no repair until it had time to settle.
    void raiseCaptureModeSettleWindow();
    // The running stream failed. No frame comes from it any more, so the check runs now
    // and finds it stalled, instead of waiting for the frames to age. A vanished device
    // is left to hot plug, which waits for it to come back.
    void handleStreamFailure(const platform::CaptureError& error);

    // Any thread: a frame arrived or the stream was found healthy; the frame state was cleared.
    void clearStalledRecoveries();
    void resetFrameRecovery();
    // Video-output queue: whether a delivered frame of this size calls for a check now.
    bool deliveredFrameNeedsCheck(bool sizeMatches, double now);

private:
    struct RecoveryState {
        double settleUntil = 0;
        std::int64_t stalledRecoveryCount = 0;
        double lastGraphRebuild = 0;
        double lastDeliveredFrameMismatchCheck = 0;
    };

    void publishActualCaptureMode(const std::optional<QString>& text, bool mismatch);

    DeviceObj& owner_;
    threading::Guarded<RecoveryState> recovery_;
    // Main thread only.
    double lastCaptureRecoveryAttemptUptime_ = 0;
    std::optional<ReassertedCaptureMode> lastReassertedCaptureMode_;
    std::optional<QString> actualCaptureModeText_;
    bool captureModeMismatchDetected_ = false;
    platform::MainTimer resolutionMonitorTimer_;
    platform::MainTimer resolutionDebounceTimer_;
};

} // namespace vidmira::controller
