#include "capture/DeviceObj.h"

#include "foundation/AppPreferences.h"
#include "effects/EffectSourceChecks.h"

#include <QPointer>
#include "platform/dispatch/MainThread.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/recognition/TesseractRecognizer.h"

namespace vidmira {

DeviceObj::DeviceObj(platform::CaptureSystemPtr captureSystem, AppPreferences& preferences, QObject* parent)
    : QObject(parent)
    , captureSystem_(std::move(captureSystem))
    , preferences_(preferences)
    , showAllVideoFrameRates_(preferences_.showAllVideoFrameRates())
    , captureArea_([this] { emit captureAreaChanged(); })
    , color_(preferences_, activeMode_, graph_,
             {[this] { return catalogue_.hasInitializedDevices(); }, [this] { return recording_.isRecording(); },
              [this] { emit videoColorModeChanged(); }, [this] { emit supportedVideoColorModesChanged(); },
              [this] { emit effectiveVideoColorModeChanged(); }, [this] { emit currentVideoColorMetadataChanged(); }})
    , framePath_(activeMode_, recovery_, color_, display_, captureArea_,
                 {[this] { health_.monitorResolution(true); }, [this] { return isPreparingForTermination_; }})
    , health_(activeMode_, recovery_, framePath_, color_, captureArea_, graph_,
              {[this] { emit actualCaptureModeTextChanged(); }, [this] { emit captureModeMismatchDetectedChanged(); }})
    , activation_(preferences_, activeMode_, color_, framePath_, health_, graph_, windowSizing_,
                  {[this] { return recording_.isRecording(); },
                   [this](bool failed) { setLastActivationFailed(failed); },
                   [this](double fps) { setCurrentSourceFPS(fps); }, [this] { setMainWindowReady(true); },
                   [this] { emit activeDeviceChanged(); }, [this] { emit activeFormatChanged(); },
                   [this] { emit activeFrameRateChanged(); }})
    , catalogue_(preferences_, captureSystem_, activeMode_, activation_, health_, windowSizing_,
                 {[this] { hotPlug_.startObserving(); },
                  [this](const platform::CaptureDevicePtr& device, int maxRetries, std::int64_t generation,
                         bool autoSelect) { hotPlug_.retryFormats(device, maxRetries, generation, autoSelect); },
                  [this] { audio_.setIsAudioEnabled(false); }, [this] { return showAllVideoFrameRates_; },
                  [this] { emit devicesChanged(); }, [this] { emit devicesDictionaryChanged(); }})
    , hotPlug_(catalogue_, captureSystem_)
    , recording_(graph_, framePath_,
                 {[this] { return activeFormat(); }, [this] { return activeFrameRate(); },
                  [this](const platform::MovieFileOutputPtr& output) { return audio_.attachRecording(output); },
                  [this](const QString& text) { presentDisplayMessage(text); },
                  [this] { emit isRecordingChanged(); }})
    , audio_(preferences_, graph_,
             {[this] { emit audioInputDevicesChanged(); }, [this] { emit selectedAudioInputChanged(); },
              [this] { emit showHiddenAudioDevicesChanged(); }, [this] { emit isAudioEnabledChanged(); }})
    , recognition_(framePath_, [this](const QString& text) { presentDisplayMessage(text); },
                   {[this] { emit isTextRecognitionReadyChanged(); }, [this] { emit isTextSelectionActiveChanged(); },
                    [this] { emit selectedDisplayTextChanged(); }},
                   std::make_shared<platform::TesseractRecognizer>())
    , screenshots_(framePath_, recognition_, saveErrorAlerts_)
    , textLog_(framePath_, recognition_, saveErrorAlerts_, [this] { emit isTextLoggingChanged(); })
    , terminationQueue_(std::make_shared<platform::SerialQueue>("Vidmira.Termination"))
    , graph_(activeMode_, color_, framePath_, captureSystem_->makeSession(),
             {[this](const platform::CaptureError& error) { health_.handleStreamFailure(error); },
              [this] { return isPreparingForTermination_; }})
    , effects_(std::make_unique<EffectSelection>(preferences_, EffectLibrary::effectsDirectory(),
                                                 EffectSourceChecker::inHelperProcess()))
{
    // The last step of start-up: the renderer's effect copy follows the stored settings.
    effects_->refreshEffectSnapshot();
    // The best-mode switch is the stored setting itself; its signal is this one.
    connect(&preferences_, &AppPreferences::alwaysUseBestVideoModeChanged, this,
            &DeviceObj::alwaysUseBestVideoModeChanged);
    recognition_.setClipboard(controller::makeSystemClipboard());
}

DeviceObj::~DeviceObj()
{
    hotPlug_.stopObserving();
    hotPlug_.cancelPendingRefreshes();
    terminationQueue_->sync([] {});
    // No frame may reach this object once it is gone: detach the outputs, then let the
    // frames already queued run out.
    graph_.coordinator().read([](platform::CaptureSession& session) {
        for (const auto& output : session.outputs()) {
            if (auto video = std::dynamic_pointer_cast<platform::VideoDataOutput>(output))
                video->setFrameHandler(nullptr, nullptr);
        }
        if (session.isRunning())
            session.stopRunning();
    });
    framePath_.videoOutputQueue()->sync([] {});
}

std::unique_ptr<DeviceObj>& DeviceObj::sharedSlot()
{
    static std::unique_ptr<DeviceObj> instance;
    return instance;
}

void DeviceObj::installSharedForTesting(platform::CaptureSystemPtr captureSystem, AppPreferences& preferences,
                                        platform::AudioSystemPtr audioSystem)
{
    sharedSlot().reset();
    sharedSlot() = std::make_unique<DeviceObj>(std::move(captureSystem), preferences);
    sharedSlot()->setAudioSystem(std::move(audioSystem));
}

// --- Observable state of the controller itself ------------------------------------------

void DeviceObj::setCurrentSourceFPS(double value)
{
    threading::expectMainThread("currentSourceFPS");
    currentSourceFPS_ = value;
    emit currentSourceFPSChanged();
    sourceFPSSnapshot_.write(currentSourceFPS_);
}

double DeviceObj::sourceFPSSnapshot() const
{
    return sourceFPSSnapshot_.read();
}

void DeviceObj::setIsAudioEnabled(bool value) { audio_.setIsAudioEnabled(value); }

void DeviceObj::setShowAllVideoFrameRates(bool value)
{
    threading::expectMainThread("showAllVideoFrameRates");
    const bool changed = value != showAllVideoFrameRates_;
    showAllVideoFrameRates_ = value;
    emit showAllVideoFrameRatesChanged();
    if (changed)
        preferences_.setShowAllVideoFrameRates(value);
}

bool DeviceObj::alwaysUseBestVideoMode() const
{
    return preferences_.alwaysUseBestVideoMode();
}

void DeviceObj::setAlwaysUseBestVideoMode(bool value)
{
    threading::expectMainThread("alwaysUseBestVideoMode");
    if (value == alwaysUseBestVideoMode()) {
        emit alwaysUseBestVideoModeChanged();
        return;
    }
    preferences_.setAlwaysUseBestVideoMode(value);
    reconcileActiveVideoSelection();
}

void DeviceObj::setShowDetailedVideoFormats(bool value)
{
    threading::expectMainThread("showDetailedVideoFormats");
    showDetailedVideoFormats_ = value;
    emit showDetailedVideoFormatsChanged();
}

void DeviceObj::setIsRecording(bool value) { recording_.setIsRecording(value); }

void DeviceObj::setMainWindowReady(bool value)
{
    threading::expectMainThread("mainWindowReady");
    // Every activation writes true; the application opens the main window (closing the
    // others) when it hears of a change, so only a change is announced.
    if (value == mainWindowReady_)
        return;
    mainWindowReady_ = value;
    emit mainWindowReadyChanged();
}

// --- Termination ------------------------------------------------------------------------

void DeviceObj::prepareForTermination(std::function<void()> completion)
{
    threading::expectMainThread("prepareForTermination");
    if (isPreparingForTermination_)
        return;
    isPreparingForTermination_ = true;
    health_.stopResolutionMonitor();
    hotPlug_.cancelPendingRefreshes();
    textLog_.stopWithoutMarker();
    recognition_.cancelAll();

    if (const auto viewController = display_.viewController()) {
        threading::expectNoLockHeld("display termination");
        viewController->prepareForTermination();
    }

    // A recording in flight is finished and moved first; the waits after it run on the
    // termination queue, so the main thread never blocks on them.
    audio_.stopAudioPassthrough(true);
    recording_.finishForTermination([this, completion = std::move(completion)]() mutable {
        terminationQueue_->async([this, completion = std::move(completion)] {
            // Recognitions already under way, cancelled above, may end before the session stops.
            recognitionDrainedAtTermination_ = recognition_.waitForQueuedWork(5.0);
            recognition_.unloadRecognizer();
            graph_.coordinator().stopSynchronously();
            framePath_.dropLatestFrame();
            if (completion)
                platform::postToMain(completion);
        });
    });
}

bool DeviceObj::finishBackgroundWork()
{
    threading::expectMainThread("finishBackgroundWork");
    recognition_.cancelAll();
    // An orderly end: the next start may show the effect again.
    effects_->endOfRun();
    // The settings are written on the store's own thread: what changed last is on disk
    // before the process ends.
    preferences_.defaults().flush();
    // One that outlasted the termination's wait is in the page layout, which ends in its own
    // time: it gets no second wait.
    return recognition_.waitForQueuedWork(recognitionDrainedAtTermination_ ? 2.0 : 0.2);
}

// --- The parts' members, handed to the part that holds them ------------------------------

void DeviceObj::setVideoColorMode(VideoColorMode value) { color_.setVideoColorMode(value); }

void DeviceObj::initializeDevices(bool autoSelectVideoDevice, const std::function<void()>& completion)
{
    if (catalogue_.hasInitializedDevices()) {
        catalogue_.initializeDevices(autoSelectVideoDevice, completion);
        return;
    }
    catalogue_.initializeDevices(autoSelectVideoDevice, {});
    audio_.initialize(catalogue_.hasAudioPermission());
    if (completion)
        completion();
}
void DeviceObj::refreshVideoCaptureDevices(bool clearExisting, bool autoSelect)
{
    catalogue_.refreshVideoCaptureDevices(clearExisting, autoSelect);
}
bool DeviceObj::isVideoDeviceAvailable(const QString& uniqueID) const { return catalogue_.isVideoDeviceAvailable(uniqueID); }
std::optional<CaptureDeviceFormat> DeviceObj::preferredVideoSelection(const platform::CaptureDevicePtr& device) const
{
    return catalogue_.preferredVideoSelection(device);
}
std::optional<CaptureDeviceFormat> DeviceObj::savedPreferredSelection(const platform::CaptureDevicePtr& device) const
{
    return catalogue_.savedPreferredSelection(device);
}
void DeviceObj::selectPreferredVideoMode(const platform::CaptureDevicePtr& device)
{
    catalogue_.selectPreferredVideoMode(device);
}
void DeviceObj::applyPreferredVideoMode(const QString& uniqueID) { catalogue_.applyPreferredVideoMode(uniqueID); }
void DeviceObj::reconcileActiveVideoSelection() { catalogue_.reconcileActiveVideoSelection(); }
CaptureModeList DeviceObj::inputMenuSelections(const platform::CaptureDevicePtr& device) const
{
    return catalogue_.inputMenuSelections(device);
}
std::optional<CaptureDeviceFormat> DeviceObj::bestVideoSelection(const platform::CaptureDevicePtr& device) const
{
    return catalogue_.bestVideoSelection(device);
}

void DeviceObj::setActiveDevice(const platform::CaptureDevicePtr& device, const platform::CaptureFormatPtr& format,
                                std::optional<double> frameRate, bool savePreferredMode)
{
    activation_.setActiveDevice(device, format, frameRate, savePreferredMode);
}
void DeviceObj::setupCaptureSession(bool forceRebuildVideo) { graph_.setupCaptureSession(forceRebuildVideo); }
QString DeviceObj::captureSessionDiagnostics()
{
    // The expected and actual mode come from the capture health monitor.
    return graph_.captureSessionDiagnostics(health_.expectedCaptureModeDescription().value_or(QStringLiteral("none")),
                                            health_.actualCaptureModeDescription().value_or(QStringLiteral("none")),
                                            health_.currentCaptureModeMismatchDetected());
}

void DeviceObj::handleDeviceAdded(const platform::CaptureDevicePtr& device) { hotPlug_.handleDeviceAdded(device); }
void DeviceObj::handleDeviceRemoved(const platform::CaptureDevicePtr& device) { hotPlug_.handleDeviceRemoved(device); }

void DeviceObj::setViewController(const std::shared_ptr<DisplayViewController>& viewController)
{
    if (display_.setViewController(viewController) && !catalogue_.hasInitializedDevices())
        initializeDevices(true);
}
void DeviceObj::presentDisplayMessage(const QString& text) { display_.presentDisplayMessage(text); }

void DeviceObj::switchOffTooSlowEffect(const QString& effectID, double seconds)
{
    if (const std::optional<QString> message = effects_->switchOffTooSlowEffect(effectID, seconds))
        presentDisplayMessage(*message);
}
void DeviceObj::setDisplayWindowLookup(std::function<std::shared_ptr<DisplayViewController>()> lookup)
{
    display_.setDisplayWindowLookup(std::move(lookup));
}
void DeviceObj::setBeepHandler(std::function<void()> beep) { display_.setBeepHandler(std::move(beep)); }

void DeviceObj::captureOutput(const platform::FramePtr& frame) { framePath_.captureOutput(frame); }
platform::FramePtr DeviceObj::latestCapturedFrame() const { return framePath_.latestCapturedFrame(); }
void DeviceObj::setCaptureArea(const QRectF& area) { captureArea_.setCaptureArea(area); }
void DeviceObj::clearCaptureArea() { captureArea_.clearCaptureArea(); }
std::optional<FrameSnapshot> DeviceObj::currentFrameSnapshot(bool applyingCaptureArea, const QString& purpose) const
{
    return framePath_.currentFrameSnapshot(applyingCaptureArea, purpose);
}
std::optional<FrameFingerprint> DeviceObj::frameFingerprint(const platform::VideoFrame& frame, bool applyingCaptureArea,
                                                            int width, int height) const
{
    return framePath_.frameFingerprint(frame, applyingCaptureArea, width, height);
}

void DeviceObj::startResolutionMonitor() { health_.startResolutionMonitor(); }
void DeviceObj::stopResolutionMonitor() { health_.stopResolutionMonitor(); }
void DeviceObj::monitorResolutionDebounced() { health_.monitorResolutionDebounced(); }
void DeviceObj::monitorResolution(bool recoverDuringSettleForDeliveredFrameMismatch)
{
    health_.monitorResolution(recoverDuringSettleForDeliveredFrameMismatch);
}
bool DeviceObj::reassertSelectedCaptureMode(const platform::CaptureDevicePtr& device,
                                            const platform::CaptureFormatPtr& format, double frameRate,
                                            const QString& reason, ReassertRepeat repeat)
{
    return health_.reassertSelectedCaptureMode(device, format, frameRate, reason, repeat);
}
bool DeviceObj::shouldRebuildGraphForStalledCapture(double now) { return health_.shouldRebuildGraphForStalledCapture(now); }
void DeviceObj::updateActualCaptureModeStatus(const platform::CaptureDevicePtr& device,
                                              platform::CaptureFormatPtr actualFormat,
                                              std::optional<double> actualFrameRate,
                                              std::optional<QSize> deliveredFrameSize)
{
    health_.updateActualCaptureModeStatus(device, std::move(actualFormat), actualFrameRate, deliveredFrameSize);
}
bool DeviceObj::refreshActualCaptureModeStatus() { return health_.refreshActualCaptureModeStatus(); }
bool DeviceObj::currentCaptureModeMismatchDetected() const { return health_.currentCaptureModeMismatchDetected(); }
std::optional<QString> DeviceObj::expectedCaptureModeDescription() const
{
    return health_.expectedCaptureModeDescription();
}
std::optional<QString> DeviceObj::actualCaptureModeDescription() const { return health_.actualCaptureModeDescription(); }
bool DeviceObj::deliveredFrameSizeMatches(const platform::CaptureFormat& format) const
{
    return health_.deliveredFrameSizeMatches(format);
}

void DeviceObj::toggleRecording() { recording_.toggleRecording(); }
void DeviceObj::showCropWarningIfNeeded(std::function<void(bool)> continueHandler)
{
    recording_.showCropWarningIfNeeded(std::move(continueHandler));
}
void DeviceObj::startVideoRecording() { recording_.startVideoRecording(); }
void DeviceObj::stopVideoRecording(bool isAppTermination) { recording_.stopVideoRecording(isAppTermination); }
std::optional<QUuid> DeviceObj::startAutomationRecording(double duration, RecordingCompletion completion)
{
    return recording_.startAutomationRecording(duration, std::move(completion));
}
void DeviceObj::stopAutomationRecording(const QUuid& token) { recording_.stopAutomationRecording(token); }
void DeviceObj::setCropWarningPresenter(CropWarningPresenter presenter)
{
    recording_.setCropWarningPresenter(std::move(presenter));
}
void DeviceObj::setMovieWriterFactoryForTesting(platform::MovieFileOutput::WriterFactory factory)
{
    recording_.setMovieWriterFactory(std::move(factory));
}
std::optional<platform::MovieAudioFormat> DeviceObj::audioFormatForRecording(const platform::MovieFileOutputPtr& output)
{
    return audio_.attachRecording(output);
}

void DeviceObj::setAudioSystem(platform::AudioSystemPtr audioSystem) { audio_.setAudioSystem(std::move(audioSystem)); }
void DeviceObj::setSelectedAudioInput(const OptionalAudioInputDevice& input) { audio_.setSelectedAudioInput(input); }
void DeviceObj::setShowHiddenAudioDevices(bool value) { audio_.setShowHiddenAudioDevices(value); }
void DeviceObj::refreshAudioInputDevices() { audio_.refreshAudioInputDevices(); }
void DeviceObj::addAudioDeviceChangeObserver() { audio_.addAudioDeviceChangeObserver(); }
void DeviceObj::updateAudioPassthroughState() { audio_.updateAudioPassthroughState(); }
void DeviceObj::startAudioPassthrough() { audio_.startAudioPassthrough(); }
void DeviceObj::stopAudioPassthrough() { audio_.stopAudioPassthrough(); }
void DeviceObj::toggleAudioMute() { audio_.toggleAudioMute(); }
void DeviceObj::setTextRecognizer(platform::TextRecognizerPtr recognizer)
{
    recognition_.setRecognizer(std::move(recognizer));
}

void DeviceObj::showFileSaveErrorAlert(const QString& errorDescription)
{
    saveErrorAlerts_.showFromAnyThread(errorDescription);
}

} // namespace vidmira
