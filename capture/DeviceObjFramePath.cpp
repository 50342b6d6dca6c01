// The frame path: every frame the live video output delivers, on the video-output queue.
#include "capture/DeviceObj.h"

namespace vidmira {

void DeviceObj::captureOutput(const platform::FramePtr& frame)
{
    if (!frame)
        return;
    std::lock_guard lock(latestFrameLock_);
    lastCapturedFrame_ = frame;
}

platform::FramePtr DeviceObj::latestCapturedFrame() const
{
    return threading::locked(latestFrameLock_, [&] { return lastCapturedFrame_; });
}

void DeviceObj::clearLatestFrameState()
{
    threading::expectMainThread("clearLatestFrameState");
    {
        std::lock_guard lock(latestFrameLock_);
        lastCapturedFrame_.reset();
    }
    {
        std::lock_guard lock(videoColorStateLock_);
        videoColorMetadataSnapshot_.reset();
    }
    currentVideoColorMetadata_.reset();
    emit currentVideoColorMetadataChanged();
}

} // namespace vidmira
