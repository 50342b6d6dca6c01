// The capture health monitor: once a second it checks the active capture and repairs
// stalls and drift by reasserting the selected mode, recommitting or rebuilding.
#include "capture/controller/CaptureHealthMonitor.h"

#include "capture/DeviceConfiguration.h"
#include "capture/DeviceText.h"

#include "foundation/Console.h"
#include "foundation/CaptureEngineError.h"
#include "capture/CaptureModeDescription.h"
#include "capture/CaptureSessionCoordinator.h"
#include "capture/SessionPresets.h"
#include "capture/controller/CaptureDriftText.h"
#include "capture/controller/CaptureHealthDecision.h"
#include "platform/time/Clock.h"

#include <cmath>

namespace vidmira::controller {

namespace {

double actualFrameRate(const platform::CaptureDevice& device)
{
    const double seconds = device.activeMinFrameDuration().seconds();
    return seconds > 0 ? 1.0 / seconds : 0;
}

QSize dimensions(const platform::CaptureFormat& format)
{
    return {format.width(), format.height()};
}

const QString rebuildingLine =
    QStringLiteral("No recent video frame after repeated recovery attempts; rebuilding the capture graph.");

} // namespace

void CaptureHealthMonitor::startResolutionMonitor()
{
    threading::expectMainThread("startResolutionMonitor");
    resolutionMonitorTimer_.start(1.0, true, [this] { monitorResolutionDebounced(); });
}

void CaptureHealthMonitor::stopResolutionMonitor()
{
    resolutionMonitorTimer_.stop();
    resolutionDebounceTimer_.stop();
}

void CaptureHealthMonitor::monitorResolutionDebounced()
{
    resolutionDebounceTimer_.start(0.5, false, [this] { monitorResolution(false); });
}

void CaptureHealthMonitor::monitorResolution(bool recoverDuringSettleForDeliveredFrameMismatch)
{
    threading::expectMainThread("monitorResolution");
    const platform::CaptureDevicePtr device = activeMode_.device();
    const platform::CaptureFormatPtr selected = activeMode_.format();
    const double selectedRate = activeMode_.frameRate();

    CaptureHealthReadings readings;
    readings.immediate = recoverDuringSettleForDeliveredFrameMismatch;
    readings.hasActiveDevice = device != nullptr;
    readings.hasSelectedFormat = selected != nullptr;
    readings.deviceListsFormats = device && selected && !device->formats().empty();

    platform::CaptureFormatPtr actualFormat;
    double actualRate = 0;
    std::optional<QSize> delivered;
    if (readings.deviceListsFormats) {
        actualFormat = device->activeFormat();
        actualRate = actualFrameRate(*device);
        delivered = framePath_.deliveredFrameSize();
        updateActualCaptureModeStatus(device, actualFormat, actualRate, delivered);

        readings.now = platform::processClock().uptime();
        readings.settleUntil = recovery_.settleUntil();
        const double lastArrival = framePath_.lastFrameArrivalUptime();
        readings.stalled = isCaptureStalled(readings.now, lastArrival);
        readings.sizeDrift = isDeliveredSizeDrift(delivered, dimensions(*selected));
        readings.modeDrift = isCaptureModeDrift(actualFormat == selected, actualRate, selectedRate);
        readings.lastRecoveryAttempt = lastCaptureRecoveryAttemptUptime_;
    }

    const CaptureHealthDecision decision = decideCaptureHealth(readings);
    const double now = readings.now;
    using Action = CaptureHealthAction;
    switch (decision.action) {
    case Action::reportNoActiveDevice: Console::log("❌ No active device to monitor resolution."); return;
    case Action::reportNoSelectedFormat:
        Console::log("⚠️ Resolution monitor skipped because the expected format is temporarily unavailable.");
        return;
    case Action::reportNoDeviceFormats:
        Console::log(QStringLiteral("❌ No formats available for device %1. Waiting for device reconnect/removal timer "
                                    "to handle cleanup...")
                         .arg(deviceName(*device)));
        return;
    case Action::markHealthy:
        recovery_.clearStalledRecoveries();
        // The device delivers the selected mode: a drift after this is a new one and is
        // reasserted, even where the device still holds what the last reassert gave it.
        lastReassertedCaptureMode_.reset();
        return;
    case Action::waitOutStallWhileSettling:
    case Action::waitForRecoverySpacing: return;
    case Action::recoverStalledStream: {
        lastCaptureRecoveryAttemptUptime_ = now;
        if (reassertSelectedCaptureMode(device, selected, selectedRate, QStringLiteral("stalled stream"),
                                        ReassertRepeat::always))
            raiseCaptureModeSettleWindow();
        const bool rebuild = shouldRebuildGraphForStalledCapture(now);
        Console::log(rebuild ? rebuildingLine
                             : QStringLiteral("No recent video frame; recommitting the capture graph without "
                                              "rebuilding video input."));
        graph_.setupCaptureSession(rebuild);
        return;
    }
    default: break;
    }

    // What remains is a drift: the device runs or delivers another mode than the selected one.
    Console::log(captureDriftText(actualFormat ? dimensions(*actualFormat) : QSize(0, 0), actualRate, delivered,
                                  dimensions(*selected), selectedRate));
    switch (decision.action) {
    case Action::waitOutDriftWhileSettling:
        Console::log("Capture mode is still settling; delaying recovery while the selected mode negotiates.");
        return;
    case Action::waitForStalledDriftSpacing: return;
    case Action::recoverStalledDrift: {
        lastCaptureRecoveryAttemptUptime_ = now;
        Console::log("Capture stream is stalled while the device reports a different actual mode; reasserting the "
                     "selected mode.");
        if (reassertSelectedCaptureMode(device, selected, selectedRate, QStringLiteral("stalled mismatch"),
                                        ReassertRepeat::always))
            raiseCaptureModeSettleWindow();
        const bool rebuild = shouldRebuildGraphForStalledCapture(now);
        if (rebuild)
            Console::log(rebuildingLine);
        graph_.setupCaptureSession(rebuild);
        return;
    }
    case Action::reassertDrift:
        if (decision.reassertsBeforeSettleEnds)
            Console::log("Delivered frames do not match the selected mode; reasserting before the settle window "
                         "expires.");
        recovery_.clearStalledRecoveries();
        if (reassertSelectedCaptureMode(device, selected, selectedRate, QStringLiteral("mode mismatch"),
                                        ReassertRepeat::skipWhenAlreadyApplied)) {
            raiseCaptureModeSettleWindow();
        } else {
            captureArea_.clearCaptureArea();
            Console::log("🔲 Capture area reset due to format mismatch.");
        }
        return;
    default: return;
    }
}

void CaptureHealthMonitor::raiseCaptureModeSettleWindow()
{
    recovery_.raiseSettleWindow();
}

void CaptureHealthMonitor::handleStreamFailure(const platform::CaptureError& error)
{
    threading::expectMainThread("stream failure");
    if (error.kind == platform::CaptureError::Kind::disconnected)
        return;
    framePath_.forgetFrameArrival();
    monitorResolution(false);
}

bool CaptureHealthMonitor::reassertSelectedCaptureMode(const platform::CaptureDevicePtr& device,
                                                       const platform::CaptureFormatPtr& format, double frameRate,
                                                       const QString& reason, ReassertRepeat repeat)
{
    threading::expectMainThread("reassertSelectedCaptureMode");
    const auto duration = frameDuration(*format, frameRate);
    if (!duration) {
        Console::log(QStringLiteral("❌ Failed to reapply selected capture mode: ")
                     + CaptureEngineError::frameRateNoLongerSupported().localizedDescription());
        return false;
    }
    const VideoColorMode colorMode = color_.videoColorMode();
    if (repeat == ReassertRepeat::skipWhenAlreadyApplied
        && reassertWouldRepeat(lastReassertedCaptureMode_, device, format, *duration, colorMode)) {
        Console::log(QStringLiteral("Selected capture mode is already applied as the device allows (%1); "
                                    "not restarting the stream.")
                         .arg(reason));
        return true;
    }

    // A V4L2 device changes mode by stopping, setting and restarting its stream, which
    // belongs on the capture-session queue with every other device change; the check
    // waits for it, as it does for any configuration change.
    threading::expectNoLockHeld("capture session");
    std::optional<QString> failure;
    try {
        using LockError = std::optional<platform::CaptureError>;
        const auto lockError = graph_.coordinator().read([&](platform::CaptureSession&) -> LockError {
            DeviceConfigurationLock lock(*device);
            if (lock.error())
                return lock.error();
            applyCaptureMode(*device, {format, *duration, colorMode});
            Console::log(QStringLiteral("Re-applied selected capture mode (%1).").arg(reason));
            return std::nullopt;
        });
        if (lockError)
            failure = CaptureEngineError::fromPlatform(*lockError).localizedDescription();
    } catch (const std::exception& error) {
        failure = logText(error);
    }
    if (failure) {
        Console::log(QStringLiteral("❌ Failed to reapply selected capture mode: ") + *failure);
        return false;
    }
    lastReassertedCaptureMode_ = recordReassert(device, format, *duration, colorMode);
    updateActualCaptureModeStatus(device, nullptr, std::nullopt, std::nullopt);
    return true;
}

bool CaptureHealthMonitor::shouldRebuildGraphForStalledCapture(double now)
{
    return recovery_.shouldRebuildGraph(now);
}

void CaptureHealthMonitor::updateActualCaptureModeStatus(const platform::CaptureDevicePtr& device,
                                                         platform::CaptureFormatPtr actualFormat,
                                                         std::optional<double> actualRate,
                                                         std::optional<QSize> delivered)
{
    threading::expectMainThread("updateActualCaptureModeStatus");
    std::optional<QString> text;
    bool mismatch = false;
    if (device) {
        if (!actualFormat)
            actualFormat = device->activeFormat();
        const double rate = actualRate ? *actualRate : actualFrameRate(*device);
        if (!delivered)
            delivered = framePath_.deliveredFrameSize();
        if (actualFormat)
            text = captureModeDescription(*actualFormat, rate, delivered);
        if (const auto& selected = activeMode_.format()) {
            mismatch = isCaptureModeDrift(actualFormat == selected, rate, activeMode_.frameRate())
                || isDeliveredSizeDrift(delivered, dimensions(*selected));
        }
    }
    publishActualCaptureMode(text, mismatch);
}

void CaptureHealthMonitor::publishActualCaptureMode(const std::optional<QString>& text, bool mismatch)
{
    if (actualCaptureModeText_ != text) {
        actualCaptureModeText_ = text;
        links_.actualCaptureModeTextChanged();
    }
    if (captureModeMismatchDetected_ != mismatch) {
        captureModeMismatchDetected_ = mismatch;
        links_.captureModeMismatchDetectedChanged();
    }
}

bool CaptureHealthMonitor::refreshActualCaptureModeStatus()
{
    updateActualCaptureModeStatus(activeMode_.device(), nullptr, std::nullopt, std::nullopt);
    return captureModeMismatchDetected_;
}

bool CaptureHealthMonitor::currentCaptureModeMismatchDetected() const
{
    const auto& device = activeMode_.device();
    const auto& selected = activeMode_.format();
    if (!device || !selected)
        return false;
    return isCaptureModeDrift(device->activeFormat() == selected, actualFrameRate(*device),
                              activeMode_.frameRate())
        || !deliveredFrameSizeMatches(*selected);
}

std::optional<QString> CaptureHealthMonitor::expectedCaptureModeDescription() const
{
    const auto& selected = activeMode_.format();
    if (!selected)
        return std::nullopt;
    return captureModeDescription(*selected, activeMode_.frameRate());
}

std::optional<QString> CaptureHealthMonitor::actualCaptureModeDescription() const
{
    const auto& device = activeMode_.device();
    if (!device)
        return std::nullopt;
    const auto format = device->activeFormat();
    if (!format)
        return std::nullopt;
    return captureModeDescription(*format, actualFrameRate(*device), framePath_.deliveredFrameSize());
}

bool CaptureHealthMonitor::deliveredFrameSizeMatches(const platform::CaptureFormat& format) const
{
    return !isDeliveredSizeDrift(framePath_.deliveredFrameSize(), dimensions(format));
}

} // namespace vidmira::controller
