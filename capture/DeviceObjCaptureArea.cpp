// The capture area, frame snapshots and fingerprints of the latest frame.
#include "capture/DeviceObj.h"

#include "app/Console.h"
#include "app/Metrics.h"
#include "capture/framepath/CaptureAreaText.h"
#include "platform/dispatch/MainThread.h"

#include <QPointer>

namespace vidmira {

namespace {

const QString captureAreaCategory = QStringLiteral("🟩");
const QString captureAreaName = QStringLiteral("Capture Area");

// Runs work on the main thread: at once when already there, else posted.
void onMain(DeviceObj* controller, std::function<void(DeviceObj&)> work)
{
    if (platform::isMainThread()) {
        work(*controller);
        return;
    }
    platform::postToMain([guard = QPointer<DeviceObj>(controller), work = std::move(work)] {
        if (guard)
            work(*guard);
    });
}

} // namespace

void DeviceObj::setCaptureArea(const QRectF& area)
{
    onMain(this, [area](DeviceObj& controller) { controller.applyCaptureArea(area); });
}

void DeviceObj::clearCaptureArea()
{
    onMain(this, [](DeviceObj& controller) { controller.applyCaptureArea(std::nullopt); });
}

void DeviceObj::applyCaptureArea(const std::optional<QRectF>& area)
{
    if (area && !isFiniteRect(*area)) {
        // Such a rectangle has no pixels and no whole-number form for the metric.
        Console::log("Capture area ignored: not a finite rectangle.");
        return;
    }
    captureArea_ = area;
    emit captureAreaChanged();
    if (area) {
        Console::log(QStringLiteral("Capture area set to: ") + captureAreaText(*area));
        Metrics::set(captureAreaCategory, captureAreaName, captureAreaMetricText(*area), false);
    } else {
        Console::log("Capture area cleared.");
        Metrics::remove(captureAreaCategory, captureAreaName);
    }
}

std::optional<FrameFingerprint> DeviceObj::frameFingerprint(const platform::VideoFrame& frame, bool applyingCaptureArea,
                                                            int width, int height) const
{
    std::optional<QRectF> area;
    if (applyingCaptureArea) {
        threading::expectMainThread("frameFingerprint with the capture area");
        area = captureArea_;
    }
    auto result = sampleFrameFingerprint(frame, area, width, height);
    if (result.failure == FrameFingerprintFailure::notBGRA)
        Console::log(frameFingerprintSkippedText());
    if (result.failure)
        return std::nullopt;
    return std::move(result.samples);
}

std::optional<FrameSnapshot> DeviceObj::currentFrameSnapshot(bool applyingCaptureArea, const QString& purpose) const
{
    threading::expectMainThread("currentFrameSnapshot");
    const auto frame = latestCapturedFrame();
    return makeFrameSnapshot(
        frame, applyingCaptureArea ? captureArea_ : std::nullopt, purpose,
        [&](const platform::VideoFrame& f, const std::optional<QRectF>&) {
            return frameFingerprint(f, applyingCaptureArea, frameFingerprintColumns, frameFingerprintRows);
        },
        [](const QString& line) { Console::log(line); });
}

} // namespace vidmira
