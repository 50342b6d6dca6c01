// The capture session's video graph and the configuration wrapper every change goes through.
#include "capture/controller/SessionGraph.h"

#include "capture/DeviceObj.h"
#include "capture/DeviceText.h"

#include "foundation/Console.h"
#include "foundation/Metrics.h"
#include "foundation/CaptureEngineError.h"
#include "capture/CaptureSessionCoordinator.h"
#include "capture/DeviceConfiguration.h"
#include "capture/SessionInputs.h"
#include "capture/SessionPresets.h"
#include "platform/dispatch/MainThread.h"

#include <QPointer>

#include <algorithm>

namespace vidmira::controller {

namespace {

QString errorText(const std::exception& error)
{
    if (const auto* engine = dynamic_cast<const CaptureEngineError*>(&error))
        return engine->localizedDescription();
    return QString::fromUtf8(error.what());
}

} // namespace

std::unique_ptr<platform::CaptureSession>
SessionGraph::reportingFailures(std::unique_ptr<platform::CaptureSession> session, DeviceObj& owner)
{
    // A failed stream is news for the main thread at once; the health monitor's
    // once-a-second check stays the safety net for streams that stop without a word.
    session->setRuntimeErrorHandler([controller = QPointer<DeviceObj>(&owner)](const platform::CaptureError& error) {
        platform::postToMain([controller, error] {
            if (controller && !controller->isPreparingForTermination_)
                controller->health_.handleStreamFailure(error);
        });
    });
    return session;
}

SessionGraph::SessionGraph(DeviceObj& owner, std::unique_ptr<platform::CaptureSession> session)
    : owner_(owner), coordinator_("Vidmira.CaptureSession", reportingFailures(std::move(session), owner))
{
}

void SessionGraph::configureCaptureSession(const std::function<void(platform::CaptureSession&)>& body)
{
    threading::expectMainThread("configureCaptureSession");
    const auto device = owner_.activation_.activeDevice();
    const auto format = owner_.activation_.activeFormat();
    const double rate = owner_.activation_.activeFrameRate();
    const VideoColorMode colorMode = owner_.color_.videoColorMode();
    coordinator_.configure([&](platform::CaptureSession& session) {
        if (!format) {
            body(session);
            return;
        }
        applyPreferredSessionPreset(*format, session);
        body(session);
        applyPreferredSessionPreset(*format, session);

        const auto duration = frameDuration(*format, rate);
        const bool deviceInSession = inputOf(device, session.inputs()) != nullptr;
        if (!duration || !deviceInSession)
            return;
        DeviceConfigurationLock lock(*device);
        if (lock.error()) {
            Console::log(
                QStringLiteral("Could not preserve the selected capture format during session reconfiguration: ")
                + QString::fromStdString(lock.error()->message));
            return;
        }
        applyCaptureMode(
            *device,
            {format, *duration, colorMode != VideoColorMode::automatic ? std::optional(colorMode) : std::nullopt});
    });
}

std::optional<std::string> SessionGraph::applyPreferredSessionPreset(const platform::CaptureFormat& format,
                                                                     platform::CaptureSession& session)
{
    // A recording's output fixes the preset while it is attached.
    for (const auto& output : session.outputs()) {
        if (output->kind() == platform::CaptureOutput::Kind::movieFile)
            return std::nullopt;
    }
    for (const auto& preset : preferredSessionPresets(format)) {
        if (!session.canSetPreset(preset))
            continue;
        if (session.preset() != preset)
            session.setPreset(preset);
        return preset;
    }
    Console::log(QStringLiteral("Capture session could not set a preset for ") + QString::number(format.width()) + u'x'
                 + QString::number(format.height()) + QStringLiteral("; leaving ")
                 + QString::fromStdString(session.preset()) + u'.');
    return std::nullopt;
}

void SessionGraph::setupCaptureSession(bool forceRebuildVideo)
{
    threading::expectMainThread("setupCaptureSession");
    const auto device = owner_.activation_.activeDevice();
    if (forceRebuildVideo)
        coordinator_.stopIfNeeded();

    bool hasDevice = false;
    try {
        configureCaptureSession([&](platform::CaptureSession& session) {
            if (!device) {
                removeVideoInputs(session);
                removeVideoOutputs(session);
                return;
            }
            hasDevice = true;
            const QString name = deviceName(*device);
            if (forceRebuildVideo) {
                removeVideoOutputs(session);
                removeVideoInputs(session);
                Console::log(QStringLiteral("Rebuilding the stalled video capture graph for ") + name + u'.');
            }
            const auto inputs = videoInputs(session);
            const bool current = !inputs.empty() && streamsFrom(inputs.front(), device);
            if (!current) {
                removeVideoInputs(session);
                auto made = device->makeInput();
                if (!made)
                    throw CaptureEngineError::fromPlatform(made.error());
                if (session.canAddInput(made.value())) {
                    session.addInput(made.value());
                    Console::log(QStringLiteral("✅ Video input added for device ") + name + u'.');
                } else {
                    Console::log(QStringLiteral("❌ Capture session rejected video input for ") + name + u'.');
                }
            }
            const auto outputs = session.outputs();
            if (std::none_of(outputs.begin(), outputs.end(), isVideoOutput)) {
                auto output = owner_.framePath_.makeVideoDataOutput();
                if (session.canAddOutput(output)) {
                    session.addOutput(output);
                    Console::log("✅ Video output added for live preview.");
                } else {
                    Console::log("❌ Capture session rejected the live video output.");
                }
            }
        });
    } catch (const std::exception& error) {
        if (device)
            Console::log(QStringLiteral("❌ Failed to create video input for ") + deviceName(*device)
                         + QStringLiteral(": ") + errorText(error));
        else
            Console::log(QStringLiteral("❌ Failed to configure capture session: ") + errorText(error));
        return;
    }

    if (!hasDevice) {
        Console::log("🚨 No active device available; capture setup will resume when one connects.");
        return;
    }
    coordinator_.startIfNeeded([](bool started) {
        if (started)
            Console::log("✅ Capture session started.");
    });
}

void SessionGraph::removeCurrentVideoInput()
{
    threading::expectMainThread("removeCurrentVideoInput");
    const bool noInputLeft = coordinator_.configure([](platform::CaptureSession& session) {
        removeVideoInputs(session);
        removeVideoOutputs(session);
        return session.inputs().empty();
    });
    owner_.activation_.publishActiveMode(nullptr, nullptr, 0);
    owner_.color_.publishColorModes({VideoColorMode::automatic}, VideoColorMode::automatic);
    owner_.setCurrentSourceFPS(0);
    Metrics::set(QStringLiteral("⏱️"), QStringLiteral("Source FPS"), QStringLiteral("0.00"), false);
    Metrics::set(QStringLiteral("🎥"), QStringLiteral("Capture Device"), QStringLiteral("None"), false);
    owner_.framePath_.clearLatestFrameState();
    // Without a device there is no actual mode and so no mismatch.
    owner_.health_.updateActualCaptureModeStatus(nullptr, nullptr, std::nullopt, std::nullopt);
    if (noInputLeft)
        coordinator_.stopIfNeeded();
}

QString SessionGraph::captureSessionDiagnostics()
{
    threading::expectMainThread("captureSessionDiagnostics");
    // The expected and actual mode come from the capture health monitor.
    const auto& health = owner_.health_;
    const QString expected = health.expectedCaptureModeDescription().value_or(QStringLiteral("none"));
    const QString actual = health.actualCaptureModeDescription().value_or(QStringLiteral("none"));
    const QString mismatch = health.currentCaptureModeMismatchDetected() ? QStringLiteral("yes") : QStringLiteral("no");
    return coordinator_.read([&](platform::CaptureSession& session) {
        const auto inputs = session.inputs();
        const auto outputs = session.outputs();
        const auto videoInputCount = std::count_if(inputs.begin(), inputs.end(), isVideoInput);
        const auto videoOutputCount = std::count_if(outputs.begin(), outputs.end(), isVideoOutput);
        return QStringLiteral("running=") + (session.isRunning() ? QStringLiteral("true") : QStringLiteral("false"))
            + QStringLiteral(", videoInputs=") + QString::number(videoInputCount) + QStringLiteral(", videoOutputs=")
            + QString::number(videoOutputCount) + QStringLiteral(", totalInputs=") + QString::number(inputs.size())
            + QStringLiteral(", totalOutputs=") + QString::number(outputs.size()) + QStringLiteral(", preset=")
            + QString::fromStdString(session.preset()) + QStringLiteral(", expected=") + expected
            + QStringLiteral(", actual=") + actual + QStringLiteral(", mismatch=") + mismatch;
    });
}

} // namespace vidmira::controller
