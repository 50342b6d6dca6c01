#pragma once

#include "capture/controller/CaptureHealthDecision.h"
#include "capture/controller/ReassertedCaptureMode.h"
#include "capture/controller/ActiveModeState.h"
#include "capture/controller/CaptureAreaState.h"
#include "capture/controller/CaptureRecoveryState.h"
#include "capture/controller/FramePath.h"
#include "capture/controller/SessionGraph.h"
#include "capture/controller/VideoColorState.h"
#include "platform/dispatch/ThreadingChecks.h"
#include "platform/time/MainTimer.h"
#include "platform/video/CaptureDevice.h"
#include "platform/video/CaptureError.h"
#include "platform/video/CaptureFormat.h"

#include <QSize>
#include <QString>

#include <functional>
#include <optional>

namespace vidmira::controller {

// Once a second it checks the active capture and repairs stalls and drift by reasserting
// the selected mode, recommitting or rebuilding; it publishes what the device really
// delivers.
class CaptureHealthMonitor {
public:
    struct Links {
        std::function<void()> actualCaptureModeTextChanged;
        std::function<void()> captureModeMismatchDetectedChanged;
    };

    // Checks activeMode's device against framePath's frames; repairs through graph with
    // color's mode, remembering its attempts in recovery; a drift it cannot mend resets
    // captureArea.
    CaptureHealthMonitor(const ActiveModeState& activeMode, CaptureRecoveryState& recovery, FramePath& framePath,
                         const VideoColorState& color, CaptureAreaState& captureArea, SessionGraph& graph,
                         Links links)
        : activeMode_(activeMode)
        , recovery_(recovery)
        , framePath_(framePath)
        , color_(color)
        , captureArea_(captureArea)
        , graph_(graph)
        , links_(std::move(links))
    {
    }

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

private:
    void publishActualCaptureMode(const std::optional<QString>& text, bool mismatch);

    const ActiveModeState& activeMode_;
    CaptureRecoveryState& recovery_;
    FramePath& framePath_;
    const VideoColorState& color_;
    CaptureAreaState& captureArea_;
    SessionGraph& graph_;
    const Links links_;
    // Main thread only.
    double lastCaptureRecoveryAttemptUptime_ = 0;
    std::optional<ReassertedCaptureMode> lastReassertedCaptureMode_;
    std::optional<QString> actualCaptureModeText_;
    bool captureModeMismatchDetected_ = false;
    platform::MainTimer resolutionMonitorTimer_;
    platform::MainTimer resolutionDebounceTimer_;
};

} // namespace vidmira::controller
