// The capture session's video graph and the configuration wrapper every change goes through.
#include "capture/controller/SessionGraph.h"

#include "capture/DeviceText.h"

#include "foundation/Console.h"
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
SessionGraph::reportingFailures(std::unique_ptr<platform::CaptureSession> session)
{
    // A failed stream is news for the main thread at once; the health monitor's
    // once-a-second check stays the safety net for streams that stop without a word.
    session->setRuntimeErrorHandler([alive = QPointer<QObject>(&lifetime_), this](const platform::CaptureError& error) {
        platform::postToMain([alive, this, error] {
            if (alive && !links_.isPreparingForTermination())
                links_.streamFailed(error);
        });
    });
    return session;
}

SessionGraph::SessionGraph(const ActiveModeState& activeMode, const VideoColorState& color, FramePath& framePath,
                           std::unique_ptr<platform::CaptureSession> session, Links links)
    : activeMode_(activeMode)
    , color_(color)
    , framePath_(framePath)
    , links_(std::move(links))
    , coordinator_("Vidmira.CaptureSession", reportingFailures(std::move(session)))
{
}

void SessionGraph::configureCaptureSession(const std::function<void(platform::CaptureSession&)>& body)
{
    threading::expectMainThread("configureCaptureSession");
    const auto device = activeMode_.device();
    const auto format = activeMode_.format();
    const double rate = activeMode_.frameRate();
    const VideoColorMode colorMode = color_.videoColorMode();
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
    const auto device = activeMode_.device();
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
                auto output = framePath_.makeVideoDataOutput();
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

QString SessionGraph::captureSessionDiagnostics(const QString& expected, const QString& actual, bool mismatch)
{
    threading::expectMainThread("captureSessionDiagnostics");
    const QString mismatchText = mismatch ? QStringLiteral("yes") : QStringLiteral("no");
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
            + QStringLiteral(", actual=") + actual + QStringLiteral(", mismatch=") + mismatchText;
    });
}

} // namespace vidmira::controller
