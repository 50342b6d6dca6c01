#pragma once

#include "app/VideoColorMode.h"
#include "capture/CaptureDeviceFormat.h"
#include "capture/ColorModeSupport.h"
#include "capture/DisplayViewController.h"
#include "capture/MainWorkItem.h"
#include "capture/ThreadingChecks.h"
#include "capture/VideoColorMetadata.h"
#include "platform/video/CaptureSystem.h"
#include "platform/video/VideoDataOutput.h"
#include "platform/video/VideoFrame.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vidmira {

namespace platform {
class SerialQueue;
}
class CaptureSessionCoordinator;

using CaptureDeviceList = std::vector<platform::CaptureDevicePtr>;
using CaptureModeList = std::vector<CaptureDeviceFormat>;
// Each listed device's modes, best first, keyed by the device object.
using DeviceModeMap = std::map<platform::CaptureDevicePtr, CaptureModeList>;
using OptionalVideoColorMetadata = std::optional<VideoColorMetadata>;
using OptionalCaptureAuthorization = std::optional<platform::CaptureAuthorization>;

// The capture engine's single controller: devices and their modes, the active mode, the
// capture session, hot plug and the colour state, published as observable properties.
// Properties are written on the main thread only; other threads read the lock-guarded
// snapshots. No snapshot lock is held across a call out of the controller.
class DeviceObj : public QObject {
    Q_OBJECT
    Q_PROPERTY(double currentSourceFPS READ currentSourceFPS WRITE setCurrentSourceFPS NOTIFY currentSourceFPSChanged)
    Q_PROPERTY(bool mainWindowReady READ mainWindowReady NOTIFY mainWindowReadyChanged)
    Q_PROPERTY(vidmira::CaptureDeviceList devices READ devices NOTIFY devicesChanged)
    Q_PROPERTY(vidmira::DeviceModeMap devicesDictionary READ devicesDictionary NOTIFY devicesDictionaryChanged)
    Q_PROPERTY(vidmira::platform::CaptureDevicePtr activeDevice READ activeDevice NOTIFY activeDeviceChanged)
    Q_PROPERTY(vidmira::platform::CaptureFormatPtr activeFormat READ activeFormat NOTIFY activeFormatChanged)
    Q_PROPERTY(double activeFrameRate READ activeFrameRate NOTIFY activeFrameRateChanged)
    Q_PROPERTY(vidmira::VideoColorMode videoColorMode READ videoColorMode WRITE setVideoColorMode NOTIFY videoColorModeChanged)
    Q_PROPERTY(vidmira::VideoColorMode effectiveVideoColorMode READ effectiveVideoColorMode NOTIFY effectiveVideoColorModeChanged)
    Q_PROPERTY(vidmira::VideoColorModeSet supportedVideoColorModes READ supportedVideoColorModes NOTIFY supportedVideoColorModesChanged)
    Q_PROPERTY(vidmira::OptionalVideoColorMetadata currentVideoColorMetadata READ currentVideoColorMetadata NOTIFY currentVideoColorMetadataChanged)
    Q_PROPERTY(bool isAudioEnabled READ isAudioEnabled WRITE setIsAudioEnabled NOTIFY isAudioEnabledChanged)
    Q_PROPERTY(bool showAllVideoFrameRates READ showAllVideoFrameRates WRITE setShowAllVideoFrameRates NOTIFY showAllVideoFrameRatesChanged)
    Q_PROPERTY(bool alwaysUseBestVideoMode READ alwaysUseBestVideoMode WRITE setAlwaysUseBestVideoMode NOTIFY alwaysUseBestVideoModeChanged)
    Q_PROPERTY(bool showDetailedVideoFormats READ showDetailedVideoFormats WRITE setShowDetailedVideoFormats NOTIFY showDetailedVideoFormatsChanged)
    Q_PROPERTY(bool isRecording READ isRecording WRITE setIsRecording NOTIFY isRecordingChanged)

public:
    // Made on the main thread with the capture system it discovers devices in. Starts no
    // discovery, observer, timer or session.
    explicit DeviceObj(platform::CaptureSystemPtr captureSystem, QObject* parent = nullptr);
    ~DeviceObj() override;

    // The one instance, made on first use with the machine's capture system.
    static DeviceObj& shared();
    // Makes the shared instance anew on the given system (the test bed's simulated one).
    static void installSharedForTesting(platform::CaptureSystemPtr captureSystem);

    // --- Observable state ------------------------------------------------------------
    double currentSourceFPS() const { return currentSourceFPS_; }
    void setCurrentSourceFPS(double value);
    bool mainWindowReady() const { return mainWindowReady_; }
    const CaptureDeviceList& devices() const { return devices_; }
    const DeviceModeMap& devicesDictionary() const { return devicesDictionary_; }
    const platform::CaptureDevicePtr& activeDevice() const { return activeDevice_; }
    const platform::CaptureFormatPtr& activeFormat() const { return activeFormat_; }
    double activeFrameRate() const { return activeFrameRate_; }
    VideoColorMode videoColorMode() const { return videoColorMode_; }
    void setVideoColorMode(VideoColorMode value);
    VideoColorMode effectiveVideoColorMode() const { return effectiveVideoColorMode_; }
    const VideoColorModeSet& supportedVideoColorModes() const { return supportedVideoColorModes_; }
    const OptionalVideoColorMetadata& currentVideoColorMetadata() const { return currentVideoColorMetadata_; }
    bool isAudioEnabled() const { return isAudioEnabled_; }
    void setIsAudioEnabled(bool value);
    bool showAllVideoFrameRates() const { return showAllVideoFrameRates_; }
    void setShowAllVideoFrameRates(bool value);
    bool alwaysUseBestVideoMode() const { return alwaysUseBestVideoMode_; }
    void setAlwaysUseBestVideoMode(bool value);
    bool showDetailedVideoFormats() const { return showDetailedVideoFormats_; }
    void setShowDetailedVideoFormats(bool value);
    bool isRecording() const { return isRecording_; }
    void setIsRecording(bool value);

    // The renderer's copy of currentSourceFPS; any thread.
    double sourceFPSSnapshot() const;

    bool hasInitializedDevices() const { return hasInitializedDevices_; }
    // The microphone authorisation seen at initialisation.
    const OptionalCaptureAuthorization& hasAudioPermission() const { return hasAudioPermission_; }

    // --- Device catalogue ------------------------------------------------------------
    void initializeDevices(bool autoSelectVideoDevice, const std::function<void()>& completion = {});
    void refreshVideoCaptureDevices(bool clearExisting, bool autoSelect);
    bool isVideoDeviceAvailable(const QString& uniqueID) const;
    std::optional<CaptureDeviceFormat> preferredVideoSelection(const platform::CaptureDevicePtr& device) const;
    std::optional<CaptureDeviceFormat> savedPreferredSelection(const platform::CaptureDevicePtr& device) const;
    // Throws CaptureEngineError.
    void selectPreferredVideoMode(const platform::CaptureDevicePtr& device);
    void applyPreferredVideoMode(const QString& uniqueID);
    void reconcileActiveVideoSelection();
    CaptureModeList inputMenuSelections(const platform::CaptureDevicePtr& device) const;
    std::optional<CaptureDeviceFormat> bestVideoSelection(const platform::CaptureDevicePtr& device) const;

    // --- Activation and the session graph -------------------------------------------
    // Puts a device and mode into use; rate absent means the format's highest. Throws
    // CaptureEngineError. Main thread; waits while the session queue works.
    void setActiveDevice(const platform::CaptureDevicePtr& device, const platform::CaptureFormatPtr& format,
                         std::optional<double> frameRate, bool savePreferredMode);
    void setupCaptureSession(bool forceRebuildVideo);
    QString captureSessionDiagnostics();

    // --- Hot plug (any thread) -------------------------------------------------------
    void handleDeviceAdded(const platform::CaptureDevicePtr& device);
    void handleDeviceRemoved(const platform::CaptureDevicePtr& device);

    // --- Display ---------------------------------------------------------------------
    void setViewController(const std::shared_ptr<DisplayViewController>& viewController);
    // Any thread: shows text briefly on the video, or beeps without a display.
    void presentDisplayMessage(const QString& text);
    // How the controller finds the view controller of the visible main display window;
    // the main window's code installs it. Without it there is no such window.
    void setDisplayWindowLookup(std::function<std::shared_ptr<DisplayViewController>()> lookup);
    // How the controller sounds the system beep; the application installs it.
    void setBeepHandler(std::function<void()> beep);

    // Main thread, once: stops what the controller runs, then completion on the main thread.
    void prepareForTermination(std::function<void()> completion);

    // --- Frame path (video-output queue) ---------------------------------------------
    void captureOutput(const platform::FramePtr& frame);
    platform::FramePtr latestCapturedFrame() const;
    const std::shared_ptr<platform::SerialQueue>& videoOutputQueue() const { return videoOutputQueue_; }

    static constexpr double deviceReconnectTimeout = 3.0;
    static constexpr double deviceAddedRefreshDelay = 0.5;
    static constexpr double captureModeSettleDuration = 12.0;

signals:
    void currentSourceFPSChanged();
    void mainWindowReadyChanged();
    void devicesChanged();
    void devicesDictionaryChanged();
    void activeDeviceChanged();
    void activeFormatChanged();
    void activeFrameRateChanged();
    void videoColorModeChanged();
    void effectiveVideoColorModeChanged();
    void supportedVideoColorModesChanged();
    void currentVideoColorMetadataChanged();
    void isAudioEnabledChanged();
    void showAllVideoFrameRatesChanged();
    void alwaysUseBestVideoModeChanged();
    void showDetailedVideoFormatsChanged();
    void isRecordingChanged();

private:
    static std::unique_ptr<DeviceObj>& sharedSlot();

    // Catalogue and hot plug (main thread).
    void rebuildDevicesDictionary(std::optional<QString> preferredDeviceID, platform::CaptureFormatPtr preferredFormat,
                                  std::optional<double> preferredFrameRate, bool reconcileActiveSelection);
    void rebuildNow(const std::optional<QString>& preferredDeviceID, const platform::CaptureFormatPtr& preferredFormat,
                    std::optional<double> preferredFrameRate, bool reconcileActiveSelection);
    std::optional<CaptureDeviceFormat> chooseMode(const platform::CaptureDevicePtr& device, const CaptureModeList& modes,
                                                  const platform::CaptureFormatPtr& wantedFormat,
                                                  double wantedRate) const;
    void retryFormats(const platform::CaptureDevicePtr& device, int maxRetries, std::int64_t generation, bool autoSelect);
    void pollFormats(const platform::CaptureDevicePtr& device, int maxRetries, std::int64_t generation,
                     bool autoSelect, std::int64_t attempts);
    bool isVideoDeviceCurrentlyDiscovered(const QString& uniqueID) const;
    void handleDeviceEvent(const platform::CaptureDevicePtr& device, bool connected);
    void finalizeDeviceRemoval(const QString& deviceID);
    static bool isHotPlugCandidate(const platform::CaptureDevicePtr& device);

    // Session (main thread; bodies on the capture-session queue).
    void configureCaptureSession(const std::function<void(platform::CaptureSession&)>& body);
    std::shared_ptr<platform::VideoDataOutput> makeVideoDataOutput();
    std::optional<std::string> applyPreferredSessionPreset(const platform::CaptureFormat& format,
                                                           platform::CaptureSession& session);
    void removeCurrentVideoInput();
    void applySelectedVideoColorMode();

    // Publishing (main thread).
    void publishDevices(CaptureDeviceList devices);
    void publishDevicesDictionary(DeviceModeMap map);
    void publishActiveMode(platform::CaptureDevicePtr device, platform::CaptureFormatPtr format, double rate);
    void publishColorModes(VideoColorModeSet supported, VideoColorMode effective);
    void setMainWindowReady(bool value);

    // Frame path (the frame-path code keeps its members here).
    void clearLatestFrameState();

    const platform::CaptureSystemPtr captureSystem_;
    platform::CaptureSystem::ObserverId deviceObserver_ = 0;

    // Snapshots and the locks that guard them (one lock per group, never nested).
    mutable threading::SnapshotLock sourceFPSLock_;
    double sourceFPSSnapshot_ = 30.0;
    threading::SnapshotLock viewControllerLock_;
    std::weak_ptr<DisplayViewController> storedViewController_;
    threading::SnapshotLock videoColorStateLock_;
    VideoColorMode effectiveVideoColorModeSnapshot_ = VideoColorMode::automatic;
    OptionalVideoColorMetadata videoColorMetadataSnapshot_;
    mutable threading::SnapshotLock latestFrameLock_;
    platform::FramePtr lastCapturedFrame_;
    threading::SnapshotLock captureRecoveryLock_;
    double captureModeSettleUntilUptime_ = 0;

    // Published state.
    double currentSourceFPS_ = 30.0;
    bool mainWindowReady_ = false;
    CaptureDeviceList devices_;
    DeviceModeMap devicesDictionary_;
    platform::CaptureDevicePtr activeDevice_;
    platform::CaptureFormatPtr activeFormat_;
    double activeFrameRate_ = 30.0;
    VideoColorMode videoColorMode_;
    VideoColorMode effectiveVideoColorMode_ = VideoColorMode::automatic;
    VideoColorModeSet supportedVideoColorModes_{VideoColorMode::automatic};
    OptionalVideoColorMetadata currentVideoColorMetadata_;
    bool isAudioEnabled_;
    bool showAllVideoFrameRates_;
    bool alwaysUseBestVideoMode_;
    bool showDetailedVideoFormats_ = false;
    bool isRecording_ = false;

    // Main-thread state.
    bool hasInitializedDevices_ = false;
    OptionalCaptureAuthorization hasAudioPermission_;
    std::int64_t videoDiscoveryGeneration_ = 0;
    std::map<QString, std::shared_ptr<MainWorkItem>> deviceRefreshWorkItems_;
    std::map<QString, std::shared_ptr<MainWorkItem>> pendingReconnectWorkItems_;
    bool isPreparingForTermination_ = false;
    std::function<std::shared_ptr<DisplayViewController>()> displayWindowLookup_;
    std::function<void()> beep_;

    // Queues. The coordinator is declared last so that its queue stops first.
    std::shared_ptr<platform::SerialQueue> videoOutputQueue_;
    std::shared_ptr<platform::SerialQueue> terminationQueue_;
    std::unique_ptr<CaptureSessionCoordinator> captureCoordinator_;
};

} // namespace vidmira
