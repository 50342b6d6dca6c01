#pragma once

#include "foundation/VideoColorMode.h"
#include "capture/CaptureDeviceLists.h"
#include "capture/ColorModeSupport.h"
#include "capture/DisplayViewController.h"
#include "windowsizing/MainWindowSizing.h"
#include "renderingsettings/RenderingSettingsState.h"
#include "platform/dispatch/ThreadingChecks.h"
#include "capture/VideoColorMetadata.h"
#include "sound/AudioInputs.h"
#include "capture/controller/ActiveModeState.h"
#include "capture/controller/CaptureAreaState.h"
#include "capture/controller/CaptureHealthMonitor.h"
#include "capture/controller/CaptureRecoveryState.h"
#include "capture/controller/DeviceCatalogue.h"
#include "capture/controller/DisplayLink.h"
#include "capture/controller/FramePath.h"
#include "capture/controller/HotPlugMonitor.h"
#include "capture/controller/ModeActivation.h"
#include "recording/MovieRecording.h"
#include "stills/SaveErrorAlerts.h"
#include "stills/Screenshots.h"
#include "capture/controller/SessionGraph.h"
#include "stills/TextLog.h"
#include "stills/TextRecognition.h"
#include "capture/controller/VideoColorState.h"
#include "capture/controller/CaptureHealthDecision.h"
#include "frames/FrameFingerprint.h"
#include "frames/FrameSnapshot.h"
#include "effects/EffectSelection.h"
#include "platform/video/CaptureSystem.h"
#include "platform/video/VideoDataOutput.h"
#include "platform/video/VideoFrame.h"

#include <QObject>
#include <QUuid>
#include <QRectF>
#include <QSize>
#include <QString>

#include <cstdint>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vidmira {

class AppPreferences;

namespace platform {
class SerialQueue;
}

// The capture engine's single controller: devices and their modes, the active mode, the
// capture session, hot plug and the colour state, published as observable properties.
// Properties are written on the main thread only; other threads read the lock-guarded
// snapshots. No snapshot lock is held across a call out of the controller.
//
// The object is the face the rest of the application sees; each of its parts keeps its
// own state (and the locks that guard it) in a class of its own under capture/controller,
// and the members below hand each call to the part it belongs to.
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
    Q_PROPERTY(bool lastActivationFailed READ lastActivationFailed NOTIFY lastActivationFailedChanged)

public:
    // Made on the main thread with the capture system it discovers devices in and the
    // settings store it keeps its settings in. Starts no discovery, observer, timer or session.
    DeviceObj(platform::CaptureSystemPtr captureSystem, AppPreferences& preferences, QObject* parent = nullptr);
    ~DeviceObj() override;

    // The one instance; installed at start, before anything uses it.
    static DeviceObj& shared();
    // Makes the one instance on the machine's capture system and sound, with the settings
    // store the application hands it; keeps an instance installed already (the test bed's).
    static void installApplicationShared(AppPreferences& preferences);
    // Makes the shared instance anew on the given system (the test bed's simulated one).
    static void installSharedForTesting(platform::CaptureSystemPtr captureSystem, AppPreferences& preferences,
                                        platform::AudioSystemPtr audioSystem = {});

    // --- Observable state ------------------------------------------------------------
    double currentSourceFPS() const { return currentSourceFPS_; }
    void setCurrentSourceFPS(double value);
    bool mainWindowReady() const { return mainWindowReady_; }
    const CaptureDeviceList& devices() const { return catalogue_.devices(); }
    const DeviceModeMap& devicesDictionary() const { return catalogue_.devicesDictionary(); }
    const platform::CaptureDevicePtr& activeDevice() const { return activeMode_.device(); }
    const platform::CaptureFormatPtr& activeFormat() const { return activeMode_.format(); }
    double activeFrameRate() const { return activeMode_.frameRate(); }
    VideoColorMode videoColorMode() const { return color_.videoColorMode(); }
    void setVideoColorMode(VideoColorMode value);
    VideoColorMode effectiveVideoColorMode() const { return color_.effectiveVideoColorMode(); }
    const VideoColorModeSet& supportedVideoColorModes() const { return color_.supportedVideoColorModes(); }
    const OptionalVideoColorMetadata& currentVideoColorMetadata() const
    {
        return color_.currentVideoColorMetadata();
    }
    bool isAudioEnabled() const { return audio_.isAudioEnabled(); }
    void setIsAudioEnabled(bool value);
    bool showAllVideoFrameRates() const { return showAllVideoFrameRates_; }
    void setShowAllVideoFrameRates(bool value);
    bool alwaysUseBestVideoMode() const;
    void setAlwaysUseBestVideoMode(bool value);
    bool showDetailedVideoFormats() const { return showDetailedVideoFormats_; }
    void setShowDetailedVideoFormats(bool value);
    bool isRecording() const { return recording_.isRecording(); }
    void setIsRecording(bool value);

    // Whether the latest attempt to put a device and mode into use failed (the device is
    // held by another program, for example); the launch window then shows itself.
    bool lastActivationFailed() const { return lastActivationFailed_; }

    // The renderer's copy of currentSourceFPS; any thread.
    double sourceFPSSnapshot() const;

    bool hasInitializedDevices() const { return catalogue_.hasInitializedDevices(); }
    // The microphone authorisation seen at initialisation.
    // The microphone authorisation seen at initialisation, or the answer to our request.
    const OptionalCaptureAuthorization& hasAudioPermission() const { return audio_.permission(); }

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
    // The view controller held weakly, read under its lock; any thread.
    std::shared_ptr<DisplayViewController> storedViewController() const { return display_.viewController(); }
    // Any thread: shows text briefly on the video, or beeps without a display.
    void presentDisplayMessage(const QString& text);
    // How the controller finds the view controller of the visible main display window;
    // the main window's code installs it. Without it there is no such window.
    void setDisplayWindowLookup(std::function<std::shared_ptr<DisplayViewController>()> lookup);
    // How the controller sounds the system beep; the application installs it.
    void setBeepHandler(std::function<void()> beep);

    // --- Main-window sizing and focus ------------------------------------------------
    // The application's windows; without them there is no main window to size.
    void setDisplayWindowSystem(std::shared_ptr<DisplayWindowSystem> windows);
    DisplayWindowPtr mainDisplayWindow() const;
    void resizeWindowToMatchActiveFormat();
    void applyWindowFormatConstraints();
    void ensureWindowIsKeyAndFirstResponder();

    const platform::CaptureSystemPtr& captureSystem() const { return captureSystem_; }

    // Main thread, once: stops what the controller runs, then completion on the main thread.
    void prepareForTermination(std::function<void()> completion);
    // Main thread, after the event loop ended and before the application object goes: cancels
    // and waits a moment for the recognition still running (a slow warm-up can outlast the
    // termination's wait), since recognition scales pictures with Qt, which must not outlive
    // the application object. False when one is still running: the engine's page layout
    // cannot be interrupted, and the caller then ends the process without tearing down
    // what that recognition uses.
    [[nodiscard]] bool finishBackgroundWork();

    // --- Frame path (video-output queue) ---------------------------------------------
    void captureOutput(const platform::FramePtr& frame);
    platform::FramePtr latestCapturedFrame() const;
    const std::shared_ptr<platform::SerialQueue>& videoOutputQueue() const { return framePath_.videoOutputQueue(); }

    static constexpr double deviceReconnectTimeout = controller::HotPlugMonitor::deviceReconnectTimeout;
    static constexpr double deviceAddedRefreshDelay = controller::HotPlugMonitor::deviceAddedRefreshDelay;
    static constexpr double captureModeSettleDuration = vidmira::captureModeSettleDuration;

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
    void lastActivationFailedChanged();

private:
    static std::unique_ptr<DeviceObj>& sharedSlot();
    void setMainWindowReady(bool value);
    void setLastActivationFailed(bool value);

    const platform::CaptureSystemPtr captureSystem_;
    AppPreferences& preferences_;

    // The renderer's copy of currentSourceFPS.
    threading::Guarded<double> sourceFPSSnapshot_{30.0};

    // Published state of the controller itself; main thread.
    double currentSourceFPS_ = 30.0;
    bool mainWindowReady_ = false;
    bool showAllVideoFrameRates_;
    bool showDetailedVideoFormats_ = false;
    bool lastActivationFailed_ = false;
    MainWindowSizing windowSizing_;
    bool isPreparingForTermination_ = false;
    // Whether the recognitions ended within the termination's wait (termination queue, read
    // on the main thread after its completion).
    std::atomic<bool> recognitionDrainedAtTermination_{true};

    // The parts, each with its own state, each given through its constructor the parts it
    // uses. Declared in the order they are made, each after those it holds, with two kinds
    // of exception. The session graph is declared last, so that its queue stops first; the
    // parts that reach the session (colour, health, activation, recording, audio) are
    // handed it before it is made and touch it only once the controller is made. And where
    // a later part is called back (the health check a frame asks for, the recording that
    // forbids a mode change, the hot-plug monitor that lists devices through the
    // catalogue), the call goes through a callback handed in here.
    // The active mode, written by the activation only, and the repairs' bookkeeping, shared
    // by the health monitor and the frame path.
    controller::ActiveModeState activeMode_;
    controller::CaptureRecoveryState recovery_;
    controller::DisplayLink display_;
    controller::CaptureAreaState captureArea_;
    controller::VideoColorState color_;
    controller::FramePath framePath_;
    controller::CaptureHealthMonitor health_;
    controller::ModeActivation activation_;
    controller::DeviceCatalogue catalogue_;
    controller::HotPlugMonitor hotPlug_;
    controller::MovieRecording recording_;
    controller::AudioInputs audio_;
    controller::SaveErrorAlerts saveErrorAlerts_;
    controller::TextRecognition recognition_;
    controller::Screenshots screenshots_;
    controller::TextLog textLog_;
    std::shared_ptr<platform::SerialQueue> terminationQueue_;
    controller::SessionGraph graph_;

    // === Frame path, snapshots, fingerprints, capture area and health monitor ===========
    Q_PROPERTY(std::optional<QRectF> captureArea READ captureArea NOTIFY captureAreaChanged)
    Q_PROPERTY(std::optional<QString> actualCaptureModeText READ actualCaptureModeText NOTIFY actualCaptureModeTextChanged)
    Q_PROPERTY(bool captureModeMismatchDetected READ captureModeMismatchDetected NOTIFY captureModeMismatchDetectedChanged)

public:
    // The crop rectangle in frame pixels, as it was set; absent when none is set.
    const std::optional<QRectF>& captureArea() const { return captureArea_.captureArea(); }
    // Any thread; applied on the main thread (at once when called there). A rectangle
    // with a value that is not a finite number is ignored and logged.
    void setCaptureArea(const QRectF& area);
    void clearCaptureArea();

    // Main thread: the latest frame as an image with its fingerprint, cropped to the
    // capture area when asked and one is set. purpose names the use in log lines.
    std::optional<FrameSnapshot> currentFrameSnapshot(bool applyingCaptureArea, const QString& purpose) const;
    // Any thread; with applyingCaptureArea the main thread only, since it reads the area.
    std::optional<FrameFingerprint> frameFingerprint(const platform::VideoFrame& frame, bool applyingCaptureArea,
                                                     int width, int height) const;
    static double frameFingerprintDifference(const FrameFingerprint& a, const FrameFingerprint& b)
    {
        return vidmira::frameFingerprintDifference(a, b);
    }

    // What the device really delivers, for settings, automation and diagnostics.
    const std::optional<QString>& actualCaptureModeText() const { return health_.actualCaptureModeText(); }
    bool captureModeMismatchDetected() const { return health_.captureModeMismatchDetected(); }

    // The health monitor, main thread: a check 0.5 s after every tick of a 1 s timer.
    void startResolutionMonitor();
    void stopResolutionMonitor();
    void monitorResolutionDebounced();
    void monitorResolution(bool recoverDuringSettleForDeliveredFrameMismatch);

    // Whether a reassert that would ask the device for what it already granted for the
    // same request goes ahead (stalled streams) or is skipped (a drift it cannot mend).
    using ReassertRepeat = controller::CaptureHealthMonitor::ReassertRepeat;
    // Re-applies the selected mode to the device on the capture-session queue; failures
    // are logged and answer false.
    bool reassertSelectedCaptureMode(const platform::CaptureDevicePtr& device, const platform::CaptureFormatPtr& format,
                                     double frameRate, const QString& reason,
                                     ReassertRepeat repeat = ReassertRepeat::always);
    bool shouldRebuildGraphForStalledCapture(double now);
    void updateActualCaptureModeStatus(const platform::CaptureDevicePtr& device, platform::CaptureFormatPtr actualFormat,
                                       std::optional<double> actualFrameRate, std::optional<QSize> deliveredFrameSize);
    bool refreshActualCaptureModeStatus();
    bool currentCaptureModeMismatchDetected() const;
    std::optional<QString> expectedCaptureModeDescription() const;
    std::optional<QString> actualCaptureModeDescription() const;
    bool deliveredFrameSizeMatches(const platform::CaptureFormat& format) const;

signals:
    void captureAreaChanged();
    void actualCaptureModeTextChanged();
    void captureModeMismatchDetectedChanged();

private:
    // === Text recognition, screenshots and the text log ================================
    Q_PROPERTY(bool isTextRecognitionReady READ isTextRecognitionReady NOTIFY isTextRecognitionReadyChanged)
    Q_PROPERTY(bool isTextSelectionActive READ isTextSelectionActive WRITE setTextSelectionActive NOTIFY isTextSelectionActiveChanged)
    Q_PROPERTY(std::optional<QString> selectedDisplayText READ selectedDisplayText NOTIFY selectedDisplayTextChanged)
    Q_PROPERTY(bool isTextLogging READ isTextLogging NOTIFY isTextLoggingChanged)

public:
    using RecognitionLinesCompletion = controller::TextRecognition::LinesCompletion;
    using RecognitionTextCompletion = controller::TextRecognition::TextCompletion;

    // The recogniser every recognition uses (Tesseract unless replaced); set before use.
    void setTextRecognizer(platform::TextRecognizerPtr recognizer);
    // Where copies go (the desktop's clipboard unless replaced). Main thread.
    void setClipboard(controller::ClipboardPtr clipboard) { recognition_.setClipboard(std::move(clipboard)); }
    // How the save-error alert is shown; the application installs it. Main thread.
    void setSaveErrorAlertPresenter(controller::SaveErrorAlerts::Presenter presenter)
    {
        saveErrorAlerts_.setPresenter(std::move(presenter));
    }

    // Main thread.
    bool isTextRecognitionReady() const { return recognition_.isReady(); }
    void startTextRecognitionPrewarmIfNeeded() { recognition_.startPrewarmIfNeeded(); }
    bool textRecognitionPrewarmStarted() const { return recognition_.prewarmStarted(); }
    bool ensureTextRecognitionReady() { return recognition_.ensureReady(); }
    void captureAndCopyText() { recognition_.captureAndCopyText(); }
    void copyTextToClipboard(const QString& text) { recognition_.copyTextToClipboard(text); }
    bool copySelectedDisplayText() { return recognition_.copySelectedDisplayText(); }
    bool isTextSelectionActive() const { return recognition_.isTextSelectionActive(); }
    void setTextSelectionActive(bool active) { recognition_.setTextSelectionActive(active); }
    const std::optional<QString>& selectedDisplayText() const { return recognition_.selectedDisplayText(); }
    void setSelectedDisplayText(const std::optional<QString>& text) { recognition_.setSelectedDisplayText(text); }

    // Any thread; the completion runs exactly once, on the recognition queue.
    platform::RecognitionRequestPtr recognizeText(const QImage& image, RecognitionLinesCompletion completion)
    {
        return recognition_.recognizeText(image, std::move(completion));
    }
    platform::RecognitionRequestPtr extractText(const QImage& image, RecognitionTextCompletion completion)
    {
        return recognition_.extractText(image, std::move(completion));
    }
    void cancelAllTextRecognition() { recognition_.cancelAll(); }
    const std::shared_ptr<platform::SerialQueue>& textRecognitionQueue() const { return recognition_.queue(); }

    // Main thread.
    void captureAndCopyScreenshot() { screenshots_.captureAndCopyScreenshot(); }
    void captureAndSaveScreenshot() { screenshots_.captureAndSaveScreenshot(); }
    std::optional<QString> saveImageToDownloads(const QImage& image) { return screenshots_.saveImageToDownloads(image); }
    // Any thread; the alert is shown from the main thread, after any already on screen.
    void showFileSaveErrorAlert(const QString& errorDescription);

    // Main thread.
    bool isTextLogging() const { return textLog_.isLogging(); }
    void toggleTextLogging() { textLog_.toggleTextLogging(); }
    void startTextLogging() { textLog_.startTextLogging(); }
    void stopTextLogging() { textLog_.stopTextLogging(); }
    void logExtractedText() { textLog_.logExtractedText(); }
    void appendTextToLogFile(const QString& text) { textLog_.appendTextToLogFile(text); }
    const QStringList& lastExtractedTexts() const { return textLog_.lastExtractedTexts(); }
    void setTextLogWriteCallForTesting(platform::WriteCall write) { textLog_.setWriteCall(std::move(write)); }

signals:
    void isTextRecognitionReadyChanged();
    void isTextSelectionActiveChanged();
    void selectedDisplayTextChanged();
    void isTextLoggingChanged();

private:
    // === Rendering settings ============================================================
    Q_PROPERTY(int sharpeningStrength READ sharpeningStrength WRITE setSharpeningStrength NOTIFY sharpeningStrengthChanged)
    Q_PROPERTY(bool metalFXEnabled READ metalFXEnabled WRITE setMetalFXEnabled NOTIFY metalFXEnabledChanged)
    Q_PROPERTY(bool metricsOverlayEnabled READ metricsOverlayEnabled WRITE setMetricsOverlayEnabled NOTIFY metricsOverlayEnabledChanged)
    Q_PROPERTY(bool consoleOverlayEnabled READ consoleOverlayEnabled WRITE setConsoleOverlayEnabled NOTIFY consoleOverlayEnabledChanged)

public:
    using RenderingSettings = vidmira::RenderingSettings;

    int sharpeningStrength() const { return renderingSettings_.sharpeningStrength(); }
    void setSharpeningStrength(int value);
    bool metalFXEnabled() const { return renderingSettings_.metalFXEnabled(); }
    void setMetalFXEnabled(bool value);
    bool metricsOverlayEnabled() const { return renderingSettings_.metricsOverlayEnabled(); }
    void setMetricsOverlayEnabled(bool value);
    bool consoleOverlayEnabled() const { return renderingSettings_.consoleOverlayEnabled(); }
    void setConsoleOverlayEnabled(bool value);
    // The renderer's copy of the four settings; any thread.
    RenderingSettings renderingSettingsSnapshot() const { return renderingSettings_.snapshot(); }

signals:
    void sharpeningStrengthChanged();
    void metalFXEnabledChanged();
    void metricsOverlayEnabledChanged();
    void consoleOverlayEnabledChanged();

private:
    RenderingSettingsState renderingSettings_{preferences_};

    // === Effect settings ==================================================================
public:
    using EffectSettings = vidmira::EffectSettings;

    // The selected effect, its preset and values, imports and the effect catalogue; the
    // settings window binds to its properties. Main thread.
    EffectSelection& effects() { return *effects_; }
    const EffectSelection& effects() const { return *effects_; }
    // The renderer's per-frame copy of the effect settings; any thread.
    EffectSettings effectSettingsSnapshot() const { return effects_->effectSettings(); }
    // The renderer found the effect too slow to draw: it is switched off, and the display
    // says so.
    void switchOffTooSlowEffect(const QString& effectID, double seconds);

private:
    std::unique_ptr<EffectSelection> effects_;
    // === Audio inputs and pass-through ================================================
    Q_PROPERTY(vidmira::AudioInputDeviceList audioInputDevices READ audioInputDevices NOTIFY audioInputDevicesChanged)
    Q_PROPERTY(vidmira::OptionalAudioInputDevice selectedAudioInput READ selectedAudioInput WRITE setSelectedAudioInput NOTIFY selectedAudioInputChanged)
    Q_PROPERTY(bool showHiddenAudioDevices READ showHiddenAudioDevices WRITE setShowHiddenAudioDevices NOTIFY showHiddenAudioDevicesChanged)

public:
    // The sound server the inputs come from; set before initializeDevices. Without one the
    // controller lists no input and plays nothing through.
    void setAudioSystem(platform::AudioSystemPtr audioSystem);

    const AudioInputDeviceList& audioInputDevices() const { return audio_.audioInputDevices(); }
    const OptionalAudioInputDevice& selectedAudioInput() const { return audio_.selectedAudioInput(); }
    void setSelectedAudioInput(const OptionalAudioInputDevice& input);
    bool showHiddenAudioDevices() const { return audio_.showHiddenAudioDevices(); }
    void setShowHiddenAudioDevices(bool value);
    const std::optional<std::uint32_t>& activeAudioPassthroughDeviceID() const
    {
        return audio_.activeAudioPassthroughDeviceID();
    }

    void refreshAudioInputDevices();
    void addAudioDeviceChangeObserver();
    void updateAudioPassthroughState();
    void startAudioPassthrough();
    void stopAudioPassthrough();
    void toggleAudioMute();

signals:
    void audioInputDevicesChanged();
    void selectedAudioInputChanged();
    void showHiddenAudioDevicesChanged();

    // === Recording ====================================================================
public:
    // The menu's "Start Video Capture" / "Stop Video Capture".
    void toggleRecording();
    void showCropWarningIfNeeded(std::function<void(bool)> continueHandler);
    void startVideoRecording();
    void stopVideoRecording(bool isAppTermination);
    // Records for duration seconds (counted from when writing began); the completion runs
    // once, on the main thread, with the movie or the error. Absent when a recording runs,
    // is pending or being saved, when the duration is not a finite number, or when the
    // recording could not start; the completion is then never called.
    std::optional<QUuid> startAutomationRecording(double duration, RecordingCompletion completion);
    void stopAutomationRecording(const QUuid& token);
    bool hasShownCropWarningThisSession() const { return recording_.hasShownCropWarningThisSession(); }
    // How the warning before a full-frame recording is shown; the main window installs it.
    void setCropWarningPresenter(CropWarningPresenter presenter);
    // The encoder behind recordings; tests put a scripted one in.
    void setMovieWriterFactoryForTesting(platform::MovieFileOutput::WriterFactory factory);
    // The output of the recording in progress, if any.
    const platform::MovieFileOutputPtr& movieFileOutput() const { return recording_.movieFileOutput(); }

private:
    // The sound a new movie carries: the pass-through's, while it runs.
    std::optional<platform::MovieAudioFormat> audioFormatForRecording(const platform::MovieFileOutputPtr& output);
};

} // namespace vidmira
