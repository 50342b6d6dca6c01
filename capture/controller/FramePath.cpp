// The frame path: every delivered frame, on the video-output queue, and the frame state
// that the rest of the controller reads.
#include "capture/controller/FramePath.h"

#include "foundation/Console.h"
#include "capture/controller/CaptureHealthDecision.h"
#include "platform/dispatch/MainThread.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/time/Clock.h"

#include <QPointer>

namespace vidmira::controller {

FramePath::FramePath(const ActiveModeState& activeMode, CaptureRecoveryState& recovery, VideoColorState& color,
                     const DisplayLink& display, const CaptureAreaState& captureArea, Links links)
    : activeMode_(activeMode)
    , recovery_(recovery)
    , color_(color)
    , display_(display)
    , captureArea_(captureArea)
    , links_(std::move(links))
    , videoOutputQueue_(std::make_shared<platform::SerialQueue>("Vidmira.VideoOutput"))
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
    recovery_.clearStalledRecoveries();
    scheduleImmediateMonitorForDeliveredFrameMismatchIfNeeded(*frame);

    const VideoColorMetadata metadata = color_.readFrameMetadata(*frame);

    const auto viewController = display_.viewController();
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
    recovery_.resetFrameRecovery();
    color_.clearFrameMetadata();
}

void FramePath::scheduleImmediateMonitorForDeliveredFrameMismatchIfNeeded(const platform::VideoFrame& frame)
{
    const auto selected = activeMode_.selectedFormatSize();
    if (!selected)
        return;
    const bool sizeMatches = QSize(frame.width(), frame.height()) == *selected;
    const double now = sizeMatches ? 0 : platform::processClock().uptime();
    if (recovery_.deliveredFrameNeedsCheck(sizeMatches, now)) {
        platform::postToMain([alive = QPointer<QObject>(&lifetime_), this] {
            // Termination stops the monitor; a check still on its way must not reassert
            // while the session is being shut down.
            if (alive && !links_.isPreparingForTermination())
                links_.checkHealthNow();
        });
    }
}

std::optional<QRectF> FramePath::captureArea() const
{
    return captureArea_.captureArea();
}

std::optional<FrameFingerprint> FramePath::frameFingerprint(const platform::VideoFrame& frame, bool applyingCaptureArea,
                                                            int width, int height) const
{
    std::optional<QRectF> area;
    if (applyingCaptureArea) {
        threading::expectMainThread("frameFingerprint with the capture area");
        area = captureArea_.captureArea();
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
        frame, applyingCaptureArea ? captureArea_.captureArea() : std::nullopt, purpose,
        [&](const platform::VideoFrame& f, const std::optional<QRectF>&) {
            return frameFingerprint(f, applyingCaptureArea, frameFingerprintColumns, frameFingerprintRows);
        },
        [](const QString& line) { Console::log(line); });
}

} // namespace vidmira::controller
