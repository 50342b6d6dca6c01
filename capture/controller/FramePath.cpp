// The frame path: every delivered frame, on the video-output queue, and the frame state
// that the rest of the controller reads.
#include "capture/controller/FramePath.h"

#include "foundation/Console.h"
#include "capture/DeviceObj.h"
#include "capture/controller/CaptureHealthDecision.h"
#include "platform/dispatch/MainThread.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/time/Clock.h"

#include <QPointer>

namespace vidmira::controller {

FramePath::FramePath(DeviceObj& owner)
    : owner_(owner), videoOutputQueue_(std::make_shared<platform::SerialQueue>("Vidmira.VideoOutput"))
{
}

std::shared_ptr<platform::VideoDataOutput> FramePath::makeVideoDataOutput()
{
    auto output = std::make_shared<platform::VideoDataOutput>();
    output->setAlwaysDiscardsLateFrames(true);
    output->setPixelFormat(platform::pixelformat::bgra);
    output->setFrameHandler([this](const platform::FramePtr& frame) { captureOutput(frame); }, videoOutputQueue_);
    return output;
}

void FramePath::captureOutput(const platform::FramePtr& frame)
{
    if (!frame) {
        Console::log("ERROR: Failed to extract pixel buffer.");
        return;
    }
    latestFrame_.write(frame);
    lastFrameArrivalUptime_.write(platform::processClock().uptime());
    owner_.health_.clearStalledRecoveries();
    scheduleImmediateMonitorForDeliveredFrameMismatchIfNeeded(*frame);

    const VideoColorMetadata metadata = owner_.color_.readFrameMetadata(*frame);

    const auto viewController = owner_.display_.viewController();
    if (viewController) {
        threading::expectNoLockHeld("display frame hand-off");
        viewController->displayVideoFrame(frame, metadata);
    }
}

std::optional<QSize> FramePath::deliveredFrameSize() const
{
    const auto frame = latestCapturedFrame();
    if (!frame)
        return std::nullopt;
    return QSize(frame->width(), frame->height());
}

void FramePath::clearLatestFrameState()
{
    threading::expectMainThread("clearLatestFrameState");
    // A frame of the mode just left may still wait on the video-output queue; it would be
    // stored after the clear and read as the new mode's picture. The queue never waits for
    // the main thread, so letting it finish what it holds first cannot stall.
    videoOutputQueue_->sync([] {});
    latestFrame_.write(nullptr);
    lastFrameArrivalUptime_.write(0);
    owner_.health_.resetFrameRecovery();
    owner_.color_.clearFrameMetadata();
}

void FramePath::storeSelectedFormatSize(const platform::CaptureFormatPtr& format)
{
    std::optional<QSize> size;
    if (format)
        size = QSize(format->width(), format->height());
    selectedFormatSize_.write(size);
}

void FramePath::scheduleImmediateMonitorForDeliveredFrameMismatchIfNeeded(const platform::VideoFrame& frame)
{
    const auto selected = selectedFormatSize_.read();
    if (!selected)
        return;
    const bool sizeMatches = QSize(frame.width(), frame.height()) == *selected;
    const double now = sizeMatches ? 0 : platform::processClock().uptime();
    if (owner_.health_.deliveredFrameNeedsCheck(sizeMatches, now)) {
        platform::postToMain([controller = QPointer<DeviceObj>(&owner_)] {
            // Termination stops the monitor; a check still on its way must not reassert
            // while the session is being shut down.
            if (controller && !controller->isPreparingForTermination_)
                controller->health_.monitorResolution(true);
        });
    }
}

std::optional<QRectF> FramePath::captureArea() const
{
    return owner_.captureArea_.captureArea();
}

std::optional<FrameFingerprint> FramePath::frameFingerprint(const platform::VideoFrame& frame, bool applyingCaptureArea,
                                                            int width, int height) const
{
    std::optional<QRectF> area;
    if (applyingCaptureArea) {
        threading::expectMainThread("frameFingerprint with the capture area");
        area = owner_.captureArea_.captureArea();
    }
    auto result = sampleFrameFingerprint(frame, area, width, height);
    if (result.failure == FrameFingerprintFailure::notBGRA)
        Console::log(frameFingerprintSkippedText());
    if (result.failure)
        return std::nullopt;
    return std::move(result.samples);
}

std::optional<FrameSnapshot> FramePath::currentFrameSnapshot(bool applyingCaptureArea, const QString& purpose) const
{
    threading::expectMainThread("currentFrameSnapshot");
    const auto frame = latestCapturedFrame();
    return makeFrameSnapshot(
        frame, applyingCaptureArea ? owner_.captureArea_.captureArea() : std::nullopt, purpose,
        [&](const platform::VideoFrame& f, const std::optional<QRectF>&) {
            return frameFingerprint(f, applyingCaptureArea, frameFingerprintColumns, frameFingerprintRows);
        },
        [](const QString& line) { Console::log(line); });
}

} // namespace vidmira::controller
