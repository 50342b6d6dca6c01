#pragma once

#include "automation/AutomationCaptureEngine.h"

namespace vidmira {

class DeviceObj;

// Automation's view of the application's capture controller.
class DeviceObjCaptureEngine final : public AutomationCaptureEngine {
public:
    explicit DeviceObjCaptureEngine(DeviceObj& deviceObj);

    std::optional<platform::CaptureAuthorization> authorization(platform::MediaType type) const override;
    void requestVideoAccess(std::function<void(bool granted)> completion) override;
    bool hasInitializedDevices() const override;
    void initializeDevices(bool autoSelectVideoDevice, std::function<void()> completion) override;
    void refreshVideoCaptureDevices(bool clearExisting, bool autoSelect) override;
    std::vector<Device> devices() const override;
    bool modeMapIsEmpty() const override;
    std::optional<Device> activeDevice() const override;
    std::optional<ActiveMode> activeMode() const override;
    void setActiveDevice(const QString& deviceID, const QString& modeID, bool savePreferredMode) override;
    bool refreshActualCaptureModeStatus() override;
    std::optional<QString> actualCaptureModeDescription() const override;
    QString captureSessionDiagnostics() override;
    VideoColorMode effectiveVideoColorMode() const override;
    std::optional<QString> colorMetadataSummary() const override;
    std::optional<QString> selectedAudioInputName() const override;
    bool isAudioEnabled() const override;
    bool isRecording() const override;
    bool hasLatestFrame() const override;
    std::optional<FrameSnapshot> currentFrameSnapshot(bool applyingCaptureArea, const QString& purpose) const override;
    platform::RecognitionRequestPtr recognizeText(const QImage& image, std::function<void(QString text)> done) override;
    std::optional<QUuid> startAutomationRecording(double duration, RecordingCompletion completion) override;
    void stopAutomationRecording(const QUuid& token) override;
    void presentDisplayMessage(const QString& text) override;

private:
    DeviceObj& deviceObj_;
};

} // namespace vidmira
