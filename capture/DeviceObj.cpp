#include "capture/DeviceObj.h"

#include "app/AppPreferences.h"
#include "app/Console.h"
#include "capture/CaptureSessionCoordinator.h"
#include "display/effects/EffectValidationContext.h"
#include "platform/dispatch/MainThread.h"
#include "platform/dispatch/SerialQueue.h"

#include <QPointer>

namespace vidmira {

namespace {

QString objectDescription(const void* object)
{
    return QStringLiteral("DisplayViewController(0x") + QString::number(reinterpret_cast<quintptr>(object), 16)
        + u')';
}

} // namespace

DeviceObj::DeviceObj(platform::CaptureSystemPtr captureSystem, QObject* parent)
    : QObject(parent)
    , captureSystem_(std::move(captureSystem))
    , videoColorMode_(AppPreferences::shared().videoColorMode())
    , isAudioEnabled_(AppPreferences::shared().audioEnabled())
    , showAllVideoFrameRates_(AppPreferences::shared().showAllVideoFrameRates())
    , alwaysUseBestVideoMode_(AppPreferences::shared().alwaysUseBestVideoMode())
    , videoOutputQueue_(std::make_shared<platform::SerialQueue>("Vidmira.VideoOutput"))
    , terminationQueue_(std::make_shared<platform::SerialQueue>("Vidmira.Termination"))
    , captureCoordinator_(
          std::make_unique<CaptureSessionCoordinator>("Vidmira.CaptureSession", captureSystem_->makeSession()))
    , effects_(std::make_unique<EffectSelection>(AppPreferences::shared(), EffectLibrary::effectsDirectory(),
                                                 validateEffectOnOffscreenContext))
{
    // The last step of start-up: the renderer's effect copy follows the stored settings.
    effects_->refreshEffectSnapshot();
}

DeviceObj::~DeviceObj()
{
    if (deviceObserver_ != 0)
        captureSystem_->removeDeviceObserver(deviceObserver_);
    for (auto& [id, item] : deviceRefreshWorkItems_)
        item->cancel();
    for (auto& [id, item] : pendingReconnectWorkItems_)
        item->cancel();
    terminationQueue_->sync([] {});
    // No frame may reach this object once it is gone: detach the outputs, then let the
    // frames already queued run out.
    captureCoordinator_->read([](platform::CaptureSession& session) {
        for (const auto& output : session.outputs()) {
            if (auto video = std::dynamic_pointer_cast<platform::VideoDataOutput>(output))
                video->setFrameHandler(nullptr, nullptr);
        }
        if (session.isRunning())
            session.stopRunning();
    });
    videoOutputQueue_->sync([] {});
}

std::unique_ptr<DeviceObj>& DeviceObj::sharedSlot()
{
    static std::unique_ptr<DeviceObj> instance;
    return instance;
}

void DeviceObj::installSharedForTesting(platform::CaptureSystemPtr captureSystem)
{
    sharedSlot().reset();
    sharedSlot() = std::make_unique<DeviceObj>(std::move(captureSystem));
}

// --- Observable state -------------------------------------------------------------------

void DeviceObj::setCurrentSourceFPS(double value)
{
    threading::expectMainThread("currentSourceFPS");
    currentSourceFPS_ = value;
    emit currentSourceFPSChanged();
    std::lock_guard lock(sourceFPSLock_);
    sourceFPSSnapshot_ = currentSourceFPS_;
}

double DeviceObj::sourceFPSSnapshot() const
{
    return threading::locked(sourceFPSLock_, [&] { return sourceFPSSnapshot_; });
}

void DeviceObj::setVideoColorMode(VideoColorMode value)
{
    threading::expectMainThread("videoColorMode");
    videoColorMode_ = value;
    emit videoColorModeChanged();
    AppPreferences::shared().setVideoColorMode(value);
    applySelectedVideoColorMode();
}

void DeviceObj::setIsAudioEnabled(bool value)
{
    threading::expectMainThread("isAudioEnabled");
    isAudioEnabled_ = value;
    emit isAudioEnabledChanged();
    AppPreferences::shared().setAudioEnabled(value);
}

void DeviceObj::setShowAllVideoFrameRates(bool value)
{
    threading::expectMainThread("showAllVideoFrameRates");
    const bool changed = value != showAllVideoFrameRates_;
    showAllVideoFrameRates_ = value;
    emit showAllVideoFrameRatesChanged();
    if (changed)
        AppPreferences::shared().setShowAllVideoFrameRates(value);
}

void DeviceObj::setAlwaysUseBestVideoMode(bool value)
{
    threading::expectMainThread("alwaysUseBestVideoMode");
    const bool changed = value != alwaysUseBestVideoMode_;
    alwaysUseBestVideoMode_ = value;
    emit alwaysUseBestVideoModeChanged();
    if (!changed)
        return;
    AppPreferences::shared().setAlwaysUseBestVideoMode(value);
    reconcileActiveVideoSelection();
}

void DeviceObj::setShowDetailedVideoFormats(bool value)
{
    threading::expectMainThread("showDetailedVideoFormats");
    showDetailedVideoFormats_ = value;
    emit showDetailedVideoFormatsChanged();
}

void DeviceObj::setIsRecording(bool value)
{
    threading::expectMainThread("isRecording");
    isRecording_ = value;
    emit isRecordingChanged();
}

void DeviceObj::setMainWindowReady(bool value)
{
    threading::expectMainThread("mainWindowReady");
    mainWindowReady_ = value;
    emit mainWindowReadyChanged();
}

// --- Display ----------------------------------------------------------------------------

void DeviceObj::setDisplayWindowLookup(std::function<std::shared_ptr<DisplayViewController>()> lookup)
{
    displayWindowLookup_ = std::move(lookup);
}

void DeviceObj::setBeepHandler(std::function<void()> beep)
{
    beep_ = std::move(beep);
}

void DeviceObj::setViewController(const std::shared_ptr<DisplayViewController>& viewController)
{
    threading::expectMainThread("setViewController");
    const auto current = threading::locked(viewControllerLock_, [&] { return storedViewController_.lock(); });
    if (current == viewController)
        return;
    threading::expectNoLockHeld("display window lookup");
    if (displayWindowLookup_) {
        const auto shown = displayWindowLookup_();
        if (shown && shown != viewController) {
            Console::log("Ignoring non-display ViewController registration while the display window is active.");
            return;
        }
    }
    {
        std::lock_guard lock(viewControllerLock_);
        storedViewController_ = viewController;
    }
    Console::log(QStringLiteral("✅ ViewController successfully assigned and retained: ")
                 + objectDescription(viewController.get()) + u'.');
    if (!hasInitializedDevices_)
        initializeDevices(true);
}

void DeviceObj::presentDisplayMessage(const QString& text)
{
    QPointer<DeviceObj> self(this);
    platform::postToMain([self, text] {
        if (!self)
            return;
        std::shared_ptr<DisplayViewController> target;
        if (self->displayWindowLookup_)
            target = self->displayWindowLookup_();
        if (!target)
            target = threading::locked(self->viewControllerLock_, [&] { return self->storedViewController_.lock(); });
        threading::expectNoLockHeld("display message");
        if (target)
            target->showTransientMessage(text, 2.2);
        else if (self->beep_)
            self->beep_();
    });
}

// --- Termination ------------------------------------------------------------------------

void DeviceObj::prepareForTermination(std::function<void()> completion)
{
    threading::expectMainThread("prepareForTermination");
    if (isPreparingForTermination_)
        return;
    isPreparingForTermination_ = true;
    stopResolutionMonitor();

    for (auto& [id, item] : deviceRefreshWorkItems_)
        item->cancel();
    for (auto& [id, item] : pendingReconnectWorkItems_)
        item->cancel();

    if (const auto viewController =
            threading::locked(viewControllerLock_, [&] { return storedViewController_.lock(); })) {
        threading::expectNoLockHeld("display termination");
        viewController->prepareForTermination();
    }

    // The waits run on the termination queue, so the main thread never blocks on them.
    terminationQueue_->async([this, completion = std::move(completion)] {
        captureCoordinator_->stopSynchronously();
        {
            std::lock_guard lock(latestFrameLock_);
            lastCapturedFrame_.reset();
        }
        if (completion)
            platform::postToMain(completion);
    });
}

} // namespace vidmira
