// Putting a device and one of its modes into use.
#include "capture/controller/ModeActivation.h"

#include "capture/DeviceText.h"

#include "foundation/AppPreferences.h"
#include "foundation/Console.h"
#include "foundation/Metrics.h"
#include "foundation/PreferenceKeys.h"
#include "foundation/CaptureEngineError.h"
#include "capture/CaptureSessionCoordinator.h"
#include "capture/DeviceConfiguration.h"
#include "capture/PixelFormatText.h"
#include "capture/SessionInputs.h"
#include "capture/SessionPresets.h"
#include "capture/controller/CaptureHealthDecision.h"
#include "platform/text/NumberText.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace vidmira::controller {

namespace {

// The rate is passed in because a format carries only ranges of rates, not the one chosen.
PreferredVideoMode preferredRecord(const platform::CaptureDevice& device, const platform::CaptureFormat& format,
                                   double rate)
{
    PreferredVideoMode record;
    record.deviceID = deviceID(device);
    record.deviceName = deviceName(device);
    record.width = format.width();
    record.height = format.height();
    record.pixelFormat = format.pixelFormat();
    record.frameRate = rate;
    return record;
}

// Publishes, however the attempt ends, whether it ended with an error.
class ActivationOutcome {
public:
    explicit ActivationOutcome(std::function<void(bool failed)> publish) : publish_(std::move(publish)) {}
    // Compares counts instead of testing for any exception, so an activation run while another
    // exception is unwinding is judged on its own: 1 > 1 is false when it ends normally, 2 > 1 is
    // true when it throws. The publish function must not throw, as a destructor that throws ends
    // the program.
    ~ActivationOutcome() { publish_(std::uncaught_exceptions() > exceptions_); }
    ActivationOutcome(const ActivationOutcome&) = delete;
    ActivationOutcome& operator=(const ActivationOutcome&) = delete;

private:
    std::function<void(bool)> publish_;
    int exceptions_ = std::uncaught_exceptions();
};

} // namespace

// Settles rate and duration first, returns early if the mode is already in force, then changes the
// device and session in one configure call. State, metrics and stored settings are written only
// after that call has succeeded, so an attempt that throws earlier leaves them describing the
// previous mode.
void ModeActivation::setActiveDevice(const platform::CaptureDevicePtr& device, const platform::CaptureFormatPtr& format,
                                     std::optional<double> frameRate, bool savePreferredMode)
{
    threading::expectMainThread("setActiveDevice");
    // Stands before the recording check so that a refused attempt is published as failed too. The
    // early return for a mode already in force publishes success.
    const ActivationOutcome outcome([this](bool failed) { links_.setLastActivationFailed(failed); });
    if (links_.isRecording())
        throw CaptureEngineError::recordingInProgress();

    // A rate given by the caller wins. Otherwise the highest maximum of the ranges is taken, so
    // ranges ending at 30 and 60 give 60; 30 remains only for a format that lists no ranges.
    double rate = 30.0;
    if (frameRate) {
        rate = *frameRate;
    } else if (!format->frameRateRanges().empty()) {
        rate = format->frameRateRanges().front().maxFrameRate;
        for (const auto& range : format->frameRateRanges())
            rate = std::max(rate, range.maxFrameRate);
    }
    // Checked before the session is touched, so a rate the format cannot deliver changes nothing.
    const auto duration = frameDuration(*format, rate);
    if (!duration)
        throw CaptureEngineError::unsupportedFrameRate(rate);

    // The published values are read here, on the main thread, which waits for the queue.
    const auto publishedFormat = activeMode_.format();
    const double publishedRate = activeMode_.frameRate();
    // Both the device's real state and the published state must match. If either has drifted, the
    // whole activation runs and brings them together again.
    const bool inForce = graph_.coordinator().read([&](platform::CaptureSession& session) {
        const auto inputs = videoInputs(session);
        if (inputs.empty() || !streamsFrom(inputs.front(), device))
            return false;
        // A minimum frame duration of 1/60 s reads as 60 frames per second; a zero duration reads
        // as rate 0 instead of dividing by zero.
        const double seconds = device->activeMinFrameDuration().seconds();
        const double currentRate = seconds > 0 ? 1.0 / seconds : 0;
        return device->activeFormat() == format && std::abs(rate - currentRate) <= captureFrameRateTolerance
            && publishedFormat == format && std::abs(rate - publishedRate) < 0.01;
    });
    if (inForce) {
        Console::log("🛑 Skipping setActiveDevice: already active.");
        // Choosing the mode already running can still be a new preference, so it is stored
        // although nothing is reconfigured.
        if (savePreferredMode)
            preferences_.setPreferredVideoMode(preferredRecord(*device, *format, rate));
        health_.updateActualCaptureModeStatus(device, nullptr, std::nullopt, std::nullopt);
        return;
    }

    auto& graph = graph_;
    // The requested mode is read before entering configure. What applyCaptureMode returns may
    // differ from it, and that result is what gets published later.
    const VideoColorMode requested = color_.videoColorMode();
    const VideoColorMode applied = graph.coordinator().configure([&](platform::CaptureSession& session) {
        graph.applyPreferredSessionPreset(*format, session);
        const auto inputs = videoInputs(session);
        // The input of an object plugged in again under the same uniqueID must be replaced.
        const auto existing = inputOf(device, inputs);

        // The inner function limits the device lock to the mode change, so it is released before
        // inputs are swapped. A failure here throws while the session still has its old inputs.
        const VideoColorMode colorMode = [&] {
            DeviceConfigurationLock lock(*device);
            if (lock.error())
                throw CaptureEngineError::fromPlatform(*lock.error());
            return applyCaptureMode(*device, {format, *duration, requested});
        }();

        if (existing) {
            // The device's own input is kept and only the others go, so staying on one device
            // needs no new input.
            for (const auto& input : inputs) {
                if (input != existing)
                    session.removeInput(input);
            }
        } else {
            // Made before the old inputs are removed: if the device cannot be opened, the session
            // keeps what it had.
            auto made = device->makeInput();
            if (!made)
                throw CaptureEngineError::fromPlatform(made.error());
            for (const auto& input : inputs)
                session.removeInput(input);
            // Asked only after the old inputs are out, so that they cannot be the reason for a
            // refusal.
            if (session.canAddInput(made.value())) {
                session.addInput(made.value());
            } else {
                // Puts the previous inputs back before throwing, so a rejected device does not
                // leave the session without a source. Each is asked for again, and one the session
                // no longer accepts is left out.
                for (const auto& input : inputs) {
                    if (session.canAddInput(input))
                        session.addInput(input);
                }
                throw CaptureEngineError::sessionRejected(deviceName(*device));
            }
        }
        // Applied a second time because the inputs may have changed since the first.
        graph.applyPreferredSessionPreset(*format, session);
        return colorMode;
    });

    // Runs before the new mode is published, so those told of the change do not find a picture of
    // the old mode as the latest frame.
    framePath_.clearLatestFrameState();
    health_.raiseCaptureModeSettleWindow();
    publishActiveMode(device, format, rate);
    color_.publishColorModes(availableVideoColorModes(*format), applied);
    health_.updateActualCaptureModeStatus(device, nullptr, std::nullopt, std::nullopt);
    links_.setCurrentSourceFPS(rate);
    Metrics::set(QStringLiteral("⏱️"), QStringLiteral("Source FPS"), platform::fixedQ(rate, 2), false);

    const QString name = deviceName(*device);
    const QString size = QString::number(format->width()) + u'x' + QString::number(format->height());
    Console::log(QStringLiteral("✅ Selected Device: ") + name + QStringLiteral(", ✅ Active Format: ") + size);
    Metrics::set(QStringLiteral("🎥"), QStringLiteral("Capture Device"), name, false);
    Metrics::set(QStringLiteral("🎥"), QStringLiteral("Model"), QString::fromStdString(device->modelID()), false);
    Metrics::set(QStringLiteral("🎥"), QStringLiteral("Manufacturer"), QString::fromStdString(device->manufacturer()),
                 false);
    Metrics::set(QStringLiteral("🎦"), QStringLiteral("Device Format"), size, false);
    Metrics::set(QStringLiteral("🎦"), QStringLiteral("Transport Type"), stringForFourCharCode(device->transportType()),
                 false);
    Metrics::set(QStringLiteral("🎦"), QStringLiteral("Pixel Format"), fourcc(*format), false);

    auto& defaults = preferences_.defaults();
    const QString uniqueID = deviceID(*device);
    // An empty id removes the key, so no id from an earlier device stays paired with the size and
    // rate stored below.
    if (uniqueID.isEmpty())
        defaults.remove(preferenceKeys::selectedVideoDeviceID);
    else
        defaults.setString(preferenceKeys::selectedVideoDeviceID, uniqueID);
    defaults.setInteger(preferenceKeys::selectedVideoWidth, format->width());
    defaults.setInteger(preferenceKeys::selectedVideoHeight, format->height());
    defaults.setInteger(preferenceKeys::selectedVideoPixelFormat, format->pixelFormat());
    defaults.setDouble(preferenceKeys::selectedVideoFrameRate, rate);

    if (savePreferredMode)
        preferences_.setPreferredVideoMode(preferredRecord(*device, *format, rate));

    graph.setupCaptureSession(false);
    // Reads the format back from the active mode, so it has to come after publishActiveMode.
    windowSizing_.resizeWindow(activeMode_.format());
    windowSizing_.ensureKeyAndFirstResponder();
    links_.setMainWindowReady();
}

// Each callback fires right after its own field is set. A listener to the device change therefore
// still sees the old format and rate; only the last callback sees all three new values.
void ModeActivation::publishActiveMode(platform::CaptureDevicePtr device, platform::CaptureFormatPtr format,
                                       double rate)
{
    threading::expectMainThread("active mode");
    activeMode_.setDevice(std::move(device));
    links_.activeDeviceChanged();
    activeMode_.setFormat(std::move(format));
    links_.activeFormatChanged();
    activeMode_.setFrameRate(rate);
    links_.activeFrameRateChanged();
}

void ModeActivation::removeCurrentVideoInput()
{
    threading::expectMainThread("removeCurrentVideoInput");
    const bool noInputLeft = graph_.coordinator().configure([](platform::CaptureSession& session) {
        removeVideoInputs(session);
        removeVideoOutputs(session);
        // Counts inputs of every kind, not just video, so the session keeps running while another
        // input is still in it.
        return session.inputs().empty();
    });
    publishActiveMode(nullptr, nullptr, 0);
    color_.publishColorModes({VideoColorMode::automatic}, VideoColorMode::automatic);
    links_.setCurrentSourceFPS(0);
    Metrics::set(QStringLiteral("⏱️"), QStringLiteral("Source FPS"), QStringLiteral("0.00"), false);
    Metrics::set(QStringLiteral("🎥"), QStringLiteral("Capture Device"), QStringLiteral("None"), false);
    framePath_.clearLatestFrameState();
    // Without a device there is no actual mode and so no mismatch.
    health_.updateActualCaptureModeStatus(nullptr, nullptr, std::nullopt, std::nullopt);
    // Stops only after configure has returned and the empty mode has been published.
    if (noInputLeft)
        graph_.coordinator().stopIfNeeded();
}

} // namespace vidmira::controller
