#pragma once

#include "automation/AutomationCaptureEngine.h"
#include "foundation/CaptureEngineError.h"
#include "platform/dispatch/MainThread.h"
#include "platform/time/Clock.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace vidmira::tests {

// A capture engine for the automation service: devices and state set by the test, every
// call the service makes written to calls in order.
class FakeAutomationCaptureEngine final : public AutomationCaptureEngine {
public:
    std::optional<platform::CaptureAuthorization> videoAuthorization = platform::CaptureAuthorization::authorized;
    std::optional<platform::CaptureAuthorization> audioAuthorization = platform::CaptureAuthorization::authorized;
    bool accessGranted = true;
    bool initialized = false;
    std::vector<Device> deviceList;
    // Devices that a refresh publishes (after refreshDelayChecks further readiness checks).
    std::optional<std::vector<Device>> devicesAfterRefresh;
    std::optional<Device> active;
    std::optional<ActiveMode> mode;
    // Device identifiers whose activation fails with the capture engine's error.
    QStringList refusingDevices;
    bool mismatch = false;
    std::optional<QString> actualMode;
    QString sessionDiagnostics = QStringLiteral("running=false");
    VideoColorMode colorMode = VideoColorMode::automatic;
    std::optional<QString> colorSummary;
    std::optional<QString> audioInput;
    bool audioEnabled = false;
    bool recording = false;
    // The latest frame; absent until one "arrives".
    std::optional<FrameSnapshot> snapshot;
    struct SnapshotRequest {
        bool applyingCaptureArea;
        QString purpose;
    };
    mutable std::vector<SnapshotRequest> snapshotRequests;
    // What recognition reads from an image; every call counted.
    std::function<QString(const QImage&)> reader = [](const QImage&) { return QString(); };
    int recognitions = 0;
    // While set, recognitions wait in held until the test finishes them.
    bool holdRecognitions = false;
    std::vector<std::function<void()>> held;
    // A recogniser that never answers.
    bool recognitionHangs = false;
    // Every request handed out, oldest first.
    std::vector<platform::RecognitionRequestPtr> requests;
    // How an automation recording ends, the requested duration of process time after it
    // started; absent: it never ends. With refuseRecording no recording starts.
    bool refuseRecording = false;
    std::optional<RecordingOutcome> recordingOutcome;
    QStringList calls;
    // The messages shown over the video, oldest first.
    QStringList messages;

    std::optional<platform::CaptureAuthorization> authorization(platform::MediaType type) const override
    {
        return type == platform::MediaType::video ? videoAuthorization : audioAuthorization;
    }
    void requestVideoAccess(std::function<void(bool)> completion) override
    {
        calls << QStringLiteral("requestVideoAccess");
        completion(accessGranted);
    }
    bool hasInitializedDevices() const override { return initialized; }
    void initializeDevices(bool autoSelect, std::function<void()> completion) override
    {
        calls << QStringLiteral("initializeDevices(%1)").arg(autoSelect);
        initialized = true;
        completion();
    }
    void refreshVideoCaptureDevices(bool clearExisting, bool autoSelect) override
    {
        calls << QStringLiteral("refresh(%1,%2)").arg(clearExisting).arg(autoSelect);
        if (devicesAfterRefresh)
            deviceList = *devicesAfterRefresh;
    }
    std::vector<Device> devices() const override { return deviceList; }
    bool modeMapIsEmpty() const override
    {
        for (const auto& device : deviceList)
            if (device.modes)
                return false;
        return true;
    }
    std::optional<Device> activeDevice() const override { return active; }
    std::optional<ActiveMode> activeMode() const override { return mode; }
    void setActiveDevice(const QString& deviceID, const QString& modeID, bool save) override
    {
        calls << QStringLiteral("setActiveDevice(%1,%2,%3)").arg(deviceID, modeID).arg(save);
        if (refusingDevices.contains(deviceID))
            throw CaptureEngineError::sessionRejected(deviceID);
        for (const auto& device : deviceList) {
            if (device.uniqueID != deviceID || !device.modes)
                continue;
            for (const auto& m : *device.modes) {
                if (m.id == modeID) {
                    active = device;
                    mode = ActiveMode{m.id, m.width, m.height, m.frameRate};
                    return;
                }
            }
        }
    }
    bool refreshActualCaptureModeStatus() override
    {
        calls << QStringLiteral("refreshActualCaptureModeStatus");
        return mismatch;
    }
    std::optional<QString> actualCaptureModeDescription() const override { return actualMode; }
    QString captureSessionDiagnostics() override { return sessionDiagnostics; }
    VideoColorMode effectiveVideoColorMode() const override { return colorMode; }
    std::optional<QString> colorMetadataSummary() const override { return colorSummary; }
    std::optional<QString> selectedAudioInputName() const override { return audioInput; }
    bool isAudioEnabled() const override { return audioEnabled; }
    bool isRecording() const override { return recording; }
    bool hasLatestFrame() const override { return snapshot.has_value(); }
    std::optional<FrameSnapshot> currentFrameSnapshot(bool applyingCaptureArea, const QString& purpose) const override
    {
        snapshotRequests.push_back({applyingCaptureArea, purpose});
        return snapshot;
    }
    platform::RecognitionRequestPtr recognizeText(const QImage& image, std::function<void(QString)> done) override
    {
        ++recognitions;
        auto request = std::make_shared<platform::RecognitionRequest>();
        requests.push_back(request);
        if (recognitionHangs)
            return request;
        if (holdRecognitions)
            held.push_back([done, text = reader(image)] { done(text); });
        else
            done(reader(image));
        return request;
    }
    std::optional<QUuid> startAutomationRecording(double duration, RecordingCompletion completion) override
    {
        calls << QStringLiteral("record %1").arg(duration);
        if (refuseRecording)
            return std::nullopt;
        if (recordingOutcome) {
            platform::processClock().schedule(duration, [completion, outcome = *recordingOutcome] {
                platform::postToMain([completion, outcome] { completion(outcome); });
            });
        }
        return QUuid::createUuid();
    }
    void stopAutomationRecording(const QUuid&) override { calls << QStringLiteral("stopRecording"); }
    void presentDisplayMessage(const QString& message) override { messages.append(message); }

    static Mode makeMode(int width, int height, double rate, const QString& id,
                         std::vector<platform::CaptureColorSpace> spaces = {})
    {
        return Mode{id, width, height, rate, QStringLiteral("MJPG"), std::move(spaces)};
    }
    static Device makeDevice(const QString& id, const QString& name, std::optional<std::vector<Mode>> modes)
    {
        return Device{id, name, QStringLiteral("Test"), QStringLiteral("1234:5678"), std::move(modes)};
    }
};

} // namespace vidmira::tests
