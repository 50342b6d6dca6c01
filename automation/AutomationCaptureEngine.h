#pragma once

#include "foundation/VideoColorMode.h"
#include "recording/RecordingFileResult.h"
#include "frames/FrameSnapshot.h"
#include "platform/recognition/TextRecognizer.h"
#include "platform/video/CaptureFormat.h"
#include "platform/video/CaptureSystem.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vidmira {

// What automation (the service and the screen watcher) uses of the capture engine, in its
// own words: the one way automation reaches capture. The application wires DeviceObj in;
// tests give a fake. Main thread.
class AutomationCaptureEngine {
public:
    struct Mode {
        QString id; // in the form of CaptureDeviceFormat::id()
        std::int32_t width = 0;
        std::int32_t height = 0;
        double frameRate = 0;
        QString pixelFormat; // FourCC text
        std::vector<platform::CaptureColorSpace> colorSpaces; // the format's, in its order
    };
    struct Device {
        QString uniqueID;
        QString localizedName;
        QString manufacturer;
        QString modelID;
        // The device's selectable modes, best first; absent when the mode map has no entry.
        std::optional<std::vector<Mode>> modes;
    };
    struct ActiveMode {
        QString modeID;
        std::int32_t width = 0;
        std::int32_t height = 0;
        double frameRate = 0;
    };

    virtual ~AutomationCaptureEngine() = default;

    // Permissions: absent stands for a state the platform does not name.
    virtual std::optional<platform::CaptureAuthorization> authorization(platform::MediaType type) const = 0;
    virtual void requestVideoAccess(std::function<void(bool granted)> completion) = 0;

    virtual bool hasInitializedDevices() const = 0;
    virtual void initializeDevices(bool autoSelectVideoDevice, std::function<void()> completion) = 0;
    virtual void refreshVideoCaptureDevices(bool clearExisting, bool autoSelect) = 0;

    // The listed devices in discovery order, each with its entry of the mode map.
    virtual std::vector<Device> devices() const = 0;
    virtual bool modeMapIsEmpty() const = 0;
    // The device in use (identifier and name) and its mode, when a format is active.
    virtual std::optional<Device> activeDevice() const = 0;
    virtual std::optional<ActiveMode> activeMode() const = 0;
    // Puts the first listed device with that identifier into use in its first mode with
    // that identifier. Throws the capture engine's error.
    virtual void setActiveDevice(const QString& deviceID, const QString& modeID, bool savePreferredMode) = 0;

    virtual bool refreshActualCaptureModeStatus() = 0;
    virtual std::optional<QString> actualCaptureModeDescription() const = 0;
    virtual QString captureSessionDiagnostics() = 0;

    virtual VideoColorMode effectiveVideoColorMode() const = 0;
    // Primaries, transfer function, matrix and range of the latest frame, joined by " • ".
    virtual std::optional<QString> colorMetadataSummary() const = 0;
    virtual std::optional<QString> selectedAudioInputName() const = 0;
    virtual bool isAudioEnabled() const = 0;
    virtual bool isRecording() const = 0;

    // Whether a frame has arrived since capture started.
    virtual bool hasLatestFrame() const = 0;
    // The latest frame as an image with its fingerprint, cropped to the capture area when
    // asked and one is set; purpose names the use in log lines.
    virtual std::optional<FrameSnapshot> currentFrameSnapshot(bool applyingCaptureArea,
                                                              const QString& purpose) const = 0;
    // Recognises the image's text on the capture engine's recognition queue. done runs
    // once, on that queue, with the best reading of each line joined by line feeds: "" when
    // nothing was read, recognition failed or the request was cancelled. A caller that gives
    // up on the answer cancels the request it is handed.
    virtual platform::RecognitionRequestPtr recognizeText(const QImage& image, std::function<void(QString text)> done) = 0;

    // Records the full frame for duration seconds. Absent when no recording started (one
    // runs or is being saved, or it could not start): completion is then never called.
    // Otherwise completion runs once, on the main thread, with the movie or the error.
    virtual std::optional<QUuid> startAutomationRecording(double duration, RecordingCompletion completion) = 0;
    // Ends the automation recording of that token early; its completion still runs.
    virtual void stopAutomationRecording(const QUuid& token) = 0;

    // Shows a transient message over the video, as the window shows its own.
    virtual void presentDisplayMessage(const QString& text) = 0;
};

} // namespace vidmira
