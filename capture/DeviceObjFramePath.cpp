// The frame path: every delivered frame, on the video-output queue, and the frame state
// that the rest of the controller reads.
#include "capture/DeviceObj.h"

#include "app/Console.h"
#include "app/Metrics.h"
#include "capture/framepath/CaptureHealthDecision.h"
#include "platform/dispatch/MainThread.h"
#include "platform/time/Clock.h"

#include <QPointer>

namespace vidmira {

using threading::locked;

void DeviceObj::captureOutput(const platform::FramePtr& frame)
{
    if (!frame) {
        Console::log("ERROR: Failed to extract pixel buffer.");
        return;
    }
    locked(latestFrameLock_, [&] { lastCapturedFrame_ = frame; });
    const double arrival = platform::processClock().uptime();
    locked(frameArrivalLock_, [&] { lastVideoFrameArrivalUptime_ = arrival; });
    locked(captureRecoveryLock_, [&] { stalledCaptureRecoveryCount_ = 0; });
    scheduleImmediateMonitorForDeliveredFrameMismatchIfNeeded(*frame);

    const VideoColorMode mode = locked(videoColorStateLock_, [&] { return effectiveVideoColorModeSnapshot_; });
    const VideoColorMetadata metadata = VideoColorMetadata::read(*frame, mode);
    const bool changed = locked(videoColorStateLock_, [&] {
        if (videoColorMetadataSnapshot_ == metadata)
            return false;
        videoColorMetadataSnapshot_ = metadata;
        return true;
    });
    if (changed)
        publishFrameColorMetadata(metadata);

    const auto viewController = locked(viewControllerLock_, [&] { return storedViewController_.lock(); });
    if (viewController) {
        threading::expectNoLockHeld("display frame hand-off");
        viewController->displayVideoFrame(frame, metadata);
    }
}

void DeviceObj::publishFrameColorMetadata(const VideoColorMetadata& metadata)
{
    threading::expectNoLockHeld("colour publication");
    Metrics::set(QStringLiteral("🎨"), QStringLiteral("Color"), metadata.summary(), false);
    if (metadata.isHDRTagged)
        Console::log("HDR-tagged input detected; Vidmira is currently rendering it through the SDR capture path.");
    // Posted, never awaited: the frame path must not wait for the main thread.
    platform::postToMain([controller = QPointer<DeviceObj>(this), metadata] {
        if (!controller)
            return;
        controller->currentVideoColorMetadata_ = metadata;
        emit controller->currentVideoColorMetadataChanged();
    });
}

platform::FramePtr DeviceObj::latestCapturedFrame() const
{
    return locked(latestFrameLock_, [&] { return lastCapturedFrame_; });
}

std::optional<QSize> DeviceObj::deliveredFrameSize() const
{
    const auto frame = latestCapturedFrame();
    if (!frame)
        return std::nullopt;
    return QSize(frame->width(), frame->height());
}

void DeviceObj::clearLatestFrameState()
{
    threading::expectMainThread("clearLatestFrameState");
    locked(latestFrameLock_, [&] { lastCapturedFrame_.reset(); });
    locked(frameArrivalLock_, [&] { lastVideoFrameArrivalUptime_ = 0; });
    locked(captureRecoveryLock_, [&] { stalledCaptureRecoveryCount_ = 0; });
    locked(captureRecoveryLock_, [&] { lastDeliveredFrameMismatchRecoveryUptime_ = 0; });
    locked(videoColorStateLock_, [&] { videoColorMetadataSnapshot_.reset(); });
    if (currentVideoColorMetadata_) {
        currentVideoColorMetadata_.reset();
        emit currentVideoColorMetadataChanged();
    }
}

void DeviceObj::storeSelectedFormatSize()
{
    std::optional<QSize> size;
    if (activeFormat_)
        size = QSize(activeFormat_->width(), activeFormat_->height());
    locked(selectedFormatSizeLock_, [&] { selectedFormatSizeSnapshot_ = size; });
}

void DeviceObj::scheduleImmediateMonitorForDeliveredFrameMismatchIfNeeded(const platform::VideoFrame& frame)
{
    const auto selected = locked(selectedFormatSizeLock_, [&] { return selectedFormatSizeSnapshot_; });
    if (!selected)
        return;
    const bool sizeMatches = QSize(frame.width(), frame.height()) == *selected;
    const double now = sizeMatches ? 0 : platform::processClock().uptime();
    const bool checkNow = locked(captureRecoveryLock_, [&] {
        const auto check = decideDeliveredFrameCheck(sizeMatches, now, lastDeliveredFrameMismatchRecoveryUptime_);
        lastDeliveredFrameMismatchRecoveryUptime_ = check.lastCheck;
        return check.checkNow;
    });
    if (checkNow) {
        platform::postToMain([controller = QPointer<DeviceObj>(this)] {
            // Termination stops the monitor; a check still on its way must not reassert
            // while the session is being shut down.
            if (controller && !controller->isPreparingForTermination_)
                controller->monitorResolution(true);
        });
    }
}

} // namespace vidmira
