#pragma once

#include "frames/FrameSource.h"
#include "frames/FrameFingerprint.h"
#include "frames/FrameSnapshot.h"
#include "platform/dispatch/ThreadingChecks.h"
#include "platform/video/CaptureFormat.h"
#include "platform/video/VideoDataOutput.h"
#include "platform/video/VideoFrame.h"

#include <QRectF>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

namespace vidmira {
namespace platform {
class SerialQueue;
}
class DeviceObj;
} // namespace vidmira

namespace vidmira::controller {

// Every delivered frame, on the video-output queue: the latest frame, when it arrived, the
// check of its size against the selected format, and the snapshots and fingerprints made
// of it.
class FramePath final : public FrameSource {
public:
    explicit FramePath(DeviceObj& owner);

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
    void storeSelectedFormatSize(const platform::CaptureFormatPtr& format);
    // Drops the latest frame; the termination queue, once the session has stopped.
    void dropLatestFrame() { latestFrame_.write(nullptr); }
    // The stream ended: no frame will come, however recent the last one was.
    void forgetFrameArrival() { lastFrameArrivalUptime_.write(0); }

    std::optional<FrameSnapshot> currentFrameSnapshot(bool applyingCaptureArea, const QString& purpose) const override;
    std::optional<FrameFingerprint> frameFingerprint(const platform::VideoFrame& frame, bool applyingCaptureArea,
                                                     int width, int height) const override;

private:
    void scheduleImmediateMonitorForDeliveredFrameMismatchIfNeeded(const platform::VideoFrame& frame);

    DeviceObj& owner_;
    std::shared_ptr<platform::SerialQueue> videoOutputQueue_;
    threading::Guarded<platform::FramePtr> latestFrame_;
    threading::Guarded<double> lastFrameArrivalUptime_{0.0};
    // The selected format's size for the size check, which runs off the main thread and
    // so cannot read the active format.
    threading::Guarded<std::optional<QSize>> selectedFormatSize_;
};

} // namespace vidmira::controller
