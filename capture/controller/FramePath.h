#pragma once

#include "capture/controller/ActiveModeState.h"
#include "capture/controller/CaptureAreaState.h"
#include "capture/controller/CaptureRecoveryState.h"
#include "capture/controller/DisplayLink.h"
#include "capture/controller/VideoColorState.h"
#include "frames/FrameSource.h"
#include "frames/FrameFingerprint.h"
#include "frames/FrameSnapshot.h"
#include "platform/dispatch/ThreadingChecks.h"
#include "platform/video/CaptureFormat.h"
#include "platform/video/VideoDataOutput.h"
#include "platform/video/VideoFrame.h"

#include <QObject>
#include <QRectF>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vidmira {
namespace platform {
class SerialQueue;
}
} // namespace vidmira

namespace vidmira::controller {

// Every delivered frame, on the video-output queue: the latest frame, when it arrived, the
// check of its size against the selected format, and the snapshots and fingerprints made
// of it.
class FramePath final : public FrameSource {
public:
    struct Links {
        // Main thread: delivered frames differ from the selected size; check the health now.
        std::function<void()> checkHealthNow;
        // Main thread: termination is under way, and no repair may start.
        std::function<bool()> isPreparingForTermination;
    };

    // Hands every frame to display's view controller with its colour metadata read by
    // color; checks its size against activeMode's format and clears recovery as frames come.
    FramePath(const ActiveModeState& activeMode, CaptureRecoveryState& recovery, VideoColorState& color,
              const DisplayLink& display, const CaptureAreaState& captureArea, Links links);

    const std::shared_ptr<platform::SerialQueue>& videoOutputQueue() const { return videoOutputQueue_; }
    // An output that hands its frames to this path on the video-output queue.
    std::shared_ptr<platform::VideoDataOutput> makeVideoDataOutput();

    // Video-output queue.
    void captureOutput(const platform::FramePtr& frame);

    // Any thread.
    platform::FramePtr latestCapturedFrame() const override { return latestFrame_.read(); }
    // Main thread.
    std::optional<QRectF> captureArea() const override;
    std::optional<QSize> deliveredFrameSize() const;
    double lastFrameArrivalUptime() const { return lastFrameArrivalUptime_.read(); }

    // Main thread.
    void clearLatestFrameState();
    // Drops the latest frame; the termination queue, once the session has stopped.
    void dropLatestFrame() { latestFrame_.write(nullptr); }
    // The stream ended: no frame will come, however recent the last one was.
    void forgetFrameArrival() { lastFrameArrivalUptime_.write(0); }

    std::optional<FrameSnapshot> currentFrameSnapshot(bool applyingCaptureArea, const QString& purpose) const override;
    std::optional<FrameFingerprint> frameFingerprint(const platform::VideoFrame& frame, bool applyingCaptureArea,
                                                     int width, int height) const override;

private:
    void scheduleImmediateMonitorForDeliveredFrameMismatchIfNeeded(const platform::VideoFrame& frame);

    const ActiveModeState& activeMode_;
    CaptureRecoveryState& recovery_;
    VideoColorState& color_;
    const DisplayLink& display_;
    const CaptureAreaState& captureArea_;
    const Links links_;
    std::shared_ptr<platform::SerialQueue> videoOutputQueue_;
    threading::Guarded<platform::FramePtr> latestFrame_;
    threading::Guarded<double> lastFrameArrivalUptime_{0.0};
    // A check posted to the main thread runs only while this lives.
    QObject lifetime_;
};

} // namespace vidmira::controller
