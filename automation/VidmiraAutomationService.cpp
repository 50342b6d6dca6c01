#include "automation/VidmiraAutomationService.h"

#include "foundation/AppPreferences.h"
#include "foundation/Console.h"
#include "foundation/Metrics.h"
#include "automation/AutomationInputNames.h"
#include "automation/AutomationTextLines.h"
#include "automation/CanonicalUuid.h"
#include "automation/ClientLogText.h"
#include "automation/PendingTriggers.h"
#include "automation/TimedCompletion.h"
#include "automation/VidmiraAutomationError.h"
#include "automation/llm/LocalLLMService.h"
#include "foundation/CaptureEngineError.h"
#include "capture/CaptureModeText.h"
#include "capture/VideoColorModeText.h"
#include "platform/BuildConfig.h"
#include "platform/coro/MainTask.h"
#include "platform/text/NumberText.h"
#include "platform/time/Clock.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>

namespace vidmira {

using platform::CaptureAuthorization;
using platform::MainTask;

namespace {

const QString metricsCategory = QStringLiteral("\U0001F916");
const QString metricsName = QStringLiteral("Automation");

// In the words of the parameter readers' errors.
VidmiraAutomationError invalidDuration()
{
    return VidmiraAutomationError::operationFailed(QStringLiteral("Invalid number parameter: duration."));
}

// A report carries 16-bit amounts and the controller clamps to them; clamping here first
// keeps a huge request from wrapping when it is narrowed to the controller's int.
int reportAmount(std::int64_t amount)
{
    return static_cast<int>(std::clamp<std::int64_t>(amount, -32768, 32767));
}

} // namespace

VidmiraAutomationService::VidmiraAutomationService(std::shared_ptr<AutomationCaptureEngine> capture,
                                                   std::shared_ptr<AutomationDongleControl> mirakey,
                                                   AppPreferences& preferences, QObject* parent)
    : QObject(parent)
    , capture_(std::move(capture))
    , mirakey_(std::move(mirakey))
    , preferences_(preferences)
    , imageQueue_(std::make_shared<platform::SerialQueue>("vidmira.automation.images"))
    , pngEncoder_(std::make_shared<platform::PngEncoder>("Vidmira.PngBand",
                                                         automationPngWorkers(std::thread::hardware_concurrency())))
    , lastEncoded_(std::make_shared<LastEncodedFrame>())
    , languageModel_(std::make_shared<LocalLLMService>())
    , textStream_(textStreamHooks())
{
}

AutomationTextStream::Hooks VidmiraAutomationService::textStreamHooks()
{
    return {
        [this](bool applyingCaptureArea) {
            return capture_->currentFrameSnapshot(applyingCaptureArea, QStringLiteral("automation text stream"));
        },
        [this](const QImage& image, std::function<void(QString)> done) {
            return capture_->recognizeText(image, std::move(done));
        },
        [this] { return preferences_.automationReadAccessEnabled(); },
        [this] { stopTextStreamInternal(); },
    };
}

VidmiraAutomationService::~VidmiraAutomationService() = default;

std::unique_ptr<VidmiraAutomationService>& VidmiraAutomationService::sharedSlot()
{
    static std::unique_ptr<VidmiraAutomationService> instance;
    return instance;
}

void VidmiraAutomationService::installShared(std::unique_ptr<VidmiraAutomationService> service)
{
    sharedSlot() = std::move(service);
}

// --- Gates and the activity indicator --------------------------------------------------

void VidmiraAutomationService::observeActivity(QObject* context, std::function<void()> changed)
{
    connect(this, &VidmiraAutomationService::activityChanged, context, std::move(changed));
}

bool VidmiraAutomationService::readAccessEnabled() const
{
    return preferences_.automationReadAccessEnabled();
}

void VidmiraAutomationService::requireReadAccess() const
{
    if (!preferences_.automationReadAccessEnabled())
        throw VidmiraAutomationError::readAccessDisabled();
}

void VidmiraAutomationService::requireControlSwitch() const
{
    if (!preferences_.automationControlEnabled())
        throw VidmiraAutomationError::controlAccessDisabled();
}

void VidmiraAutomationService::requireControlAccess() const
{
    requireControlSwitch();
    if (!mirakey_->isReady())
        throw VidmiraAutomationError::mirakeyUnavailable();
}

void VidmiraAutomationService::setPublishedActivity(bool active, const std::optional<QString>& description)
{
    // The description first, so that a badge that appears with isActive already has its text.
    const bool changed = activityDescription_ != description || isActive_ != active;
    if (activityDescription_ != description) {
        activityDescription_ = description;
        emit activityDescriptionChanged();
    }
    if (isActive_ != active) {
        isActive_ = active;
        emit isActiveChanged();
    }
    if (changed)
        emit activityChanged();
}

void VidmiraAutomationService::beginActivity(const QString& text)
{
    Console::log(QStringLiteral("Automation: ") + text);
    Metrics::set(metricsCategory, metricsName, text, false);
    if (preferences_.automationShowsActivity())
        setPublishedActivity(true, text);
}

void VidmiraAutomationService::endActivity()
{
    Metrics::remove(metricsCategory, metricsName);
    const bool changed = isActive_ || activityDescription_;
    if (isActive_) {
        isActive_ = false;
        emit isActiveChanged();
    }
    if (activityDescription_) {
        activityDescription_.reset();
        emit activityDescriptionChanged();
    }
    if (changed)
        emit activityChanged();
}

// Ends the activity on every way out of the scope that began it.
class ActivityScope {
public:
    ActivityScope(VidmiraAutomationService& service, void (VidmiraAutomationService::*end)())
        : service_(service)
        , end_(end)
    {
    }
    ~ActivityScope() { (service_.*end_)(); }
    ActivityScope(const ActivityScope&) = delete;
    ActivityScope& operator=(const ActivityScope&) = delete;

private:
    VidmiraAutomationService& service_;
    void (VidmiraAutomationService::*end_)();
};

// --- Capture discovery -----------------------------------------------------------------

MainTask<bool> VidmiraAutomationService::ensureVideoPermissionForDiscovery()
{
    const auto status = capture_->authorization(platform::MediaType::video);
    if (status == CaptureAuthorization::authorized)
        co_return true;
    if (status == CaptureAuthorization::notDetermined) {
        // Named, not a temporary of the co_await expression: GCC 12 destroys such
        // temporaries twice when they own anything.
        auto ask = platform::awaitCompletion<bool>(
            [capture = capture_](std::function<void(bool)> done) { capture->requestVideoAccess(std::move(done)); });
        const bool granted = co_await ask;
        if (!granted)
            Console::log("Automation could not initialize capture because camera permission was denied.");
        co_return granted;
    }
    if (status == CaptureAuthorization::restricted || status == CaptureAuthorization::denied)
        Console::log("Automation could not initialize capture because camera permission is not granted.");
    else
        Console::log("Automation could not initialize capture because camera permission is in an unknown state.");
    co_return false;
}

bool VidmiraAutomationService::selectInitialCaptureModeIfPossible()
{
    if (capture_->activeDevice())
        return true;
    for (const auto& device : capture_->devices()) {
        if (!device.modes || device.modes->empty())
            continue;
        try {
            capture_->setActiveDevice(device.uniqueID, device.modes->front().id, true);
            return true;
        } catch (const CaptureEngineError& error) {
            Console::log(QStringLiteral("Automation could not select initial capture mode for ")
                         + device.localizedName + QStringLiteral(": ") + error.localizedDescription());
        } catch (const std::exception& error) {
            Console::log(QStringLiteral("Automation could not select initial capture mode for ")
                         + device.localizedName + QStringLiteral(": ") + QString::fromUtf8(error.what()));
        }
    }
    return false;
}

bool VidmiraAutomationService::discoveryReady(bool selectInitialMode)
{
    if (capture_->activeDevice())
        return true;
    if (capture_->devices().empty() || capture_->modeMapIsEmpty())
        return false;
    return !selectInitialMode || selectInitialCaptureModeIfPossible();
}

MainTask<bool> VidmiraAutomationService::ensureCaptureDiscoveryReady(bool selectInitialMode)
{
    if (!co_await ensureVideoPermissionForDiscovery())
        co_return false;
    if (!capture_->hasInitializedDevices()) {
        auto initialization = platform::awaitCompletion<void>(
            [capture = capture_, selectInitialMode](std::function<void()> done) {
                capture->initializeDevices(selectInitialMode, std::move(done));
            });
        co_await initialization;
    }
    if (discoveryReady(selectInitialMode))
        co_return true;
    capture_->refreshVideoCaptureDevices(false, selectInitialMode);
    for (int round = 0; round < 9; ++round) {
        co_await platform::sleepFor(0.1);
        if (discoveryReady(selectInitialMode))
            co_return true;
    }
    if (selectInitialMode)
        selectInitialCaptureModeIfPossible();
    co_return false;
}

// --- Status, devices, modes, diagnostics -----------------------------------------------

QString VidmiraAutomationService::authorizationText(const std::optional<CaptureAuthorization>& status)
{
    if (!status)
        return QStringLiteral("unknown");
    switch (*status) {
    case CaptureAuthorization::notDetermined:
        return QStringLiteral("not_determined");
    case CaptureAuthorization::restricted:
        return QStringLiteral("restricted");
    case CaptureAuthorization::denied:
        return QStringLiteral("denied");
    case CaptureAuthorization::authorized:
        return QStringLiteral("authorized");
    }
    return QStringLiteral("unknown");
}

QStringList VidmiraAutomationService::selectableColorModeNames(
    const std::vector<platform::CaptureColorSpace>& spaces)
{
    QStringList names{QStringLiteral("Automatic")};
    for (const auto space : spaces) {
        QString name;
        switch (space) {
        case platform::CaptureColorSpace::sRGB:
            name = QStringLiteral("Rec. 709 / sRGB");
            break;
        case platform::CaptureColorSpace::p3D65:
            name = QStringLiteral("Display P3");
            break;
        default:
            name = QStringLiteral("Unknown");
            break;
        }
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

MainTask<AutomationStatus> VidmiraAutomationService::status()
{
    requireReadAccess();
    beginActivity(QStringLiteral("Reading status"));
    ActivityScope activity(*this, &VidmiraAutomationService::endActivity);
    co_await ensureCaptureDiscoveryReady(true);
    const bool mismatch = capture_->refreshActualCaptureModeStatus();

    AutomationStatus status;
    status.appVersion = QString::fromUtf8(build::version);
    if (status.appVersion.isEmpty())
        status.appVersion = QStringLiteral("Unknown");
    status.cameraPermission = authorizationText(capture_->authorization(platform::MediaType::video));
    status.microphonePermission = authorizationText(capture_->authorization(platform::MediaType::audio));
    if (const auto device = capture_->activeDevice()) {
        status.videoDeviceID = device->uniqueID;
        status.videoDeviceName = device->localizedName;
    }
    if (const auto mode = capture_->activeMode()) {
        status.videoModeID = mode->modeID;
        status.sourceWidth = mode->width;
        status.sourceHeight = mode->height;
        status.sourceFPS = mode->frameRate;
    }
    status.actualCaptureMode = capture_->actualCaptureModeDescription();
    status.modeMismatch = mismatch;
    status.colorMode = displayName(capture_->effectiveVideoColorMode());
    status.colorMetadata = capture_->colorMetadataSummary();
    status.audioDeviceName = capture_->selectedAudioInputName();
    status.audioEnabled = capture_->isAudioEnabled();
    status.recording = capture_->isRecording();
    status.mirakeyReady = mirakey_->isReady();
    if (const auto selected = mirakey_->selectedDongleID()) {
        for (const auto& dongle : mirakey_->dongles()) {
            if (dongle.id == *selected) {
                status.mirakeyName = preferences_.mirakeyFriendlyName(dongle.id).value_or(dongle.name);
                break;
            }
        }
    }
    status.readAccessEnabled = preferences_.automationReadAccessEnabled();
    status.controlAccessEnabled = preferences_.automationControlEnabled();
    co_return status;
}

MainTask<std::vector<AutomationCaptureDevice>> VidmiraAutomationService::listCaptureDevices()
{
    requireReadAccess();
    co_await ensureCaptureDiscoveryReady(false);
    beginActivity(QStringLiteral("Listing capture modes"));
    ActivityScope activity(*this, &VidmiraAutomationService::endActivity);
    std::vector<AutomationCaptureDevice> list;
    for (const auto& device : capture_->devices()) {
        AutomationCaptureDevice entry{device.uniqueID, device.localizedName, device.manufacturer, device.modelID, {}};
        if (device.modes) {
            for (const auto& mode : *device.modes)
                entry.modes.push_back({mode.id, mode.width, mode.height, mode.frameRate, mode.pixelFormat,
                                       selectableColorModeNames(mode.colorSpaces)});
        }
        list.push_back(std::move(entry));
    }
    co_return list;
}

MainTask<AutomationDiagnostics> VidmiraAutomationService::diagnostics()
{
    requireReadAccess();
    co_await ensureCaptureDiscoveryReady(false);
    capture_->refreshActualCaptureModeStatus();
    co_return AutomationDiagnostics{Metrics::formattedMetrics(), Console::recentLogLines(200),
                                    capture_->captureSessionDiagnostics(), capture_->actualCaptureModeDescription()};
}

MainTask<AutomationActionResult> VidmiraAutomationService::selectCaptureMode(QString deviceID, QString modeID)
{
    requireReadAccess();
    co_await ensureCaptureDiscoveryReady(false);
    beginActivity(QStringLiteral("Changing capture mode"));
    ActivityScope activity(*this, &VidmiraAutomationService::endActivity);
    const auto devices = capture_->devices();
    const auto device = std::find_if(devices.begin(), devices.end(),
                                     [&](const auto& candidate) { return candidate.uniqueID == deviceID; });
    if (device == devices.end())
        throw VidmiraAutomationError::deviceNotFound();
    if (!device->modes)
        throw VidmiraAutomationError::modeNotFound();
    const auto mode = std::find_if(device->modes->begin(), device->modes->end(),
                                   [&](const auto& candidate) { return candidate.id == modeID; });
    if (mode == device->modes->end())
        throw VidmiraAutomationError::modeNotFound();
    capture_->setActiveDevice(device->uniqueID, mode->id, true);
    co_return AutomationActionResult{
        true, QStringLiteral("Selected ") + device->localizedName + QStringLiteral(", ") + QString::number(mode->width)
                  + QStringLiteral("x") + QString::number(mode->height) + QStringLiteral(" @ ")
                  + formattedFPS(mode->frameRate) + QStringLiteral(" FPS.")};
}

// --- Dongles ---------------------------------------------------------------------------

std::vector<AutomationMirakey> VidmiraAutomationService::listMirakeys()
{
    requireReadAccess();
    beginActivity(QStringLiteral("Listing Mirakeys"));
    ActivityScope activity(*this, &VidmiraAutomationService::endActivity);
    const auto selected = mirakey_->selectedDongleID();
    const auto& friendlyNames = preferences_.mirakeyFriendlyNames();
    std::vector<AutomationMirakey> list;
    for (const auto& dongle : mirakey_->dongles()) {
        const QString id = dongle.id.toString(QUuid::WithoutBraces).toUpper();
        list.push_back({id, friendlyNames.value(id, dongle.name), dongle.state, selected == dongle.id});
    }
    return list;
}

AutomationActionResult VidmiraAutomationService::connectMirakey(QString id)
{
    requireControlSwitch();
    const auto unavailable = [] {
        return VidmiraAutomationError::operationFailed(QStringLiteral("The requested Mirakey is not available."));
    };
    const std::optional<QUuid> parsed = canonicalUuid(id);
    if (!parsed)
        throw unavailable();
    const QUuid uuid = *parsed;
    const auto dongles = mirakey_->dongles();
    const auto dongle = std::find_if(dongles.begin(), dongles.end(), [&](const auto& d) { return d.id == uuid; });
    if (dongle == dongles.end())
        throw unavailable();
    mirakey_->connect(uuid);
    const QString name = preferences_.mirakeyFriendlyName(uuid).value_or(dongle->name);
    return {true, QStringLiteral("Connecting to ") + name + QStringLiteral(".")};
}

AutomationActionResult VidmiraAutomationService::disconnectMirakey()
{
    requireControlSwitch();
    mirakey_->disconnect();
    return {true, QStringLiteral("Disconnecting Mirakey.")};
}

void VidmiraAutomationService::releaseAllInputs()
{
    mirakey_->releaseAllInputs();
}

// --- Operations that come with later parts ----------------------------------------------

// --- Frames ------------------------------------------------------------------------------

MainTask<void> VidmiraAutomationService::waitForLatestFrame(double timeout)
{
    // The snapshot that follows decides whether there is a frame; the wait only gives a
    // starting capture time to deliver one, and ends either way.
    const double deadline = platform::processClock().uptime() + timeout;
    while (platform::processClock().uptime() < deadline && !capture_->hasLatestFrame())
        co_await platform::sleepFor(0.1);
}

MainTask<AutomationFrame> VidmiraAutomationService::captureFrame(bool applyingCaptureArea,
                                                                 std::optional<std::int64_t> maxWidth,
                                                                 std::optional<std::int64_t> maxHeight)
{
    requireReadAccess();
    co_await ensureCaptureDiscoveryReady(true);
    beginActivity(QStringLiteral("Capturing frame"));
    ActivityScope activity(*this, &VidmiraAutomationService::endActivity);
    co_await waitForLatestFrame(firstFrameWaitTimeout);
    auto snapshot = capture_->currentFrameSnapshot(applyingCaptureArea, QStringLiteral("automation frame capture"));
    if (!snapshot)
        throw VidmiraAutomationError::noFrame();
    const auto plan = automationImagePlan(snapshot->image.size(), maxWidth, maxHeight);
    co_return co_await frameRecord(std::move(*snapshot), applyingCaptureArea, plan);
}

MainTask<AutomationFrame> VidmiraAutomationService::frameRecord(FrameSnapshot snapshot, bool applyingCaptureArea,
                                                                AutomationImagePlan plan)
{
    struct Encoded {
        QByteArray png;
        QString failure;
    };
    // Known before the PNG is made, so that a frame already encoded is not encoded again;
    // it is cached only once the PNG is there.
    const CachedFrame frame = cachedFrame(snapshot, applyingCaptureArea, plan);
    const QString id = frameID(frame);
    // Scaling and PNG encoding of a full frame take milliseconds: keep them off the main
    // thread, and let no exception out of the worker.
    // Named, not a temporary of the co_await expression: GCC 12 destroys such temporaries
    // of a suspended coroutine twice.
    platform::CompletionAwaiter<Encoded>::Starter encode =
        [queue = imageQueue_, encoder = pngEncoder_, last = lastEncoded_, image = snapshot.image, plan,
         id](std::function<void(Encoded)> done) {
            queue->async([encoder, last, image, plan, id, done = std::move(done)] {
                try {
                    if (auto png = last->pngFor(id, image))
                        return done({std::move(*png), {}});
                    QByteArray png = encodedAutomationImage(image, plan, *encoder);
                    last->remember(id, image, png);
                    done({std::move(png), {}});
                } catch (const VidmiraAutomationError& error) {
                    done({{}, error.payload()});
                } catch (const std::exception&) {
                    done({{}, QStringLiteral("Failed to encode the captured frame as PNG.")});
                }
            });
        };
    auto encoded = co_await platform::awaitCompletion<Encoded>(std::move(encode));
    if (encoded.png.isEmpty())
        throw VidmiraAutomationError::operationFailed(encoded.failure);

    frameCache_.store(id, frame);
    co_return AutomationFrame{id,
                              QDateTime::currentDateTimeUtc(),
                              frame.width,
                              frame.height,
                              frame.sourceWidth,
                              frame.sourceHeight,
                              frame.cropX,
                              frame.cropY,
                              std::move(encoded.png),
                              capture_->colorMetadataSummary()};
}

MainTask<QString> VidmiraAutomationService::recognizedText(QImage image)
{
    // The request is cancelled whenever this ends without its answer (a time-out, or the
    // operation dropped), so that no recognition nobody waits for holds the queue.
    struct GiveUp {
        platform::RecognitionRequestPtr request;
        bool answered = false;
        ~GiveUp()
        {
            if (request && !answered)
                request->cancel();
        }
    };
    GiveUp giveUp;
    // Named, not a temporary of the co_await expression (see frameRecord). The start runs
    // inside the co_await, while this frame holds giveUp.
    auto answer = awaitCompletionWithin<QString>(
        textRecognitionTimeout, [capture = capture_, image = std::move(image), &giveUp](std::function<void(QString)> done) {
            giveUp.request = capture->recognizeText(image, std::move(done));
        });
    const std::optional<QString> text = co_await answer;
    giveUp.answered = text.has_value();
    if (!text)
        throw VidmiraAutomationError::operationFailed(QStringLiteral("Timed out waiting for text recognition."));
    co_return *text;
}

MainTask<AutomationTextResult> VidmiraAutomationService::recognizeText(bool applyingCaptureArea)
{
    requireReadAccess();
    co_await ensureCaptureDiscoveryReady(true);
    beginActivity(QStringLiteral("Recognizing text"));
    ActivityScope activity(*this, &VidmiraAutomationService::endActivity);
    co_await waitForLatestFrame(firstFrameWaitTimeout);
    auto snapshot = capture_->currentFrameSnapshot(applyingCaptureArea, QStringLiteral("automation OCR"));
    if (!snapshot)
        throw VidmiraAutomationError::noFrame();
    // Cached as a capture without limits would cache it, so that its pixels can be clicked.
    const auto plan = automationImagePlan(snapshot->image.size(), std::nullopt, std::nullopt);
    const CachedFrame frame = cachedFrame(*snapshot, applyingCaptureArea, plan);
    const QString id = frameID(frame);
    frameCache_.store(id, frame);
    QString text = co_await recognizedText(std::move(snapshot->image));
    co_return AutomationTextResult{id, std::move(text)};
}

MainTask<AutomationTextLogResult> VidmiraAutomationService::startTextLogging(double duration, bool applyingCaptureArea)
{
    requireReadAccess();
    // A duration that is no number would leave the run without a deadline.
    if (std::isnan(duration))
        throw invalidDuration();
    co_await ensureCaptureDiscoveryReady(true);
    const double bounded = std::clamp(duration, minimumTimedCaptureDuration, maximumTimedCaptureDuration);
    beginActivity(QStringLiteral("Logging text for ") + formattedDuration(bounded));
    ActivityScope activity(*this, &VidmiraAutomationService::endActivity);

    const auto now = [] { return platform::processClock().uptime(); };
    const double start = now();
    const double deadline = start + bounded;
    QStringList lines;
    QSet<QString> seen;
    TextRecognitionPace pace;
    bool sawSnapshot = false;
    while (now() < deadline) {
        requireReadAccess();
        co_await waitForLatestFrame(std::clamp(deadline - now(), 0.0, 1.0));
        if (auto snapshot = capture_->currentFrameSnapshot(applyingCaptureArea,
                                                           QStringLiteral("automation timed text logging"))) {
            sawSnapshot = true;
            if (shouldRecognizeFrame(pace, snapshot->fingerprint, now(), timedTextLoggingRefreshInterval)) {
                pace.lastRecognition = now();
                const QString text = co_await recognizedText(snapshot->image);
                appendUniqueLines(text, lines, seen);
                // The last recognised frame's, so that a slow drift adds up to a change.
                pace.lastFingerprint = snapshot->fingerprint;
            }
        }
        const double left = deadline - now();
        if (left <= 0)
            break;
        co_await platform::sleepFor(std::min(left, timedTextLoggingSampleInterval));
    }
    if (!sawSnapshot)
        throw VidmiraAutomationError::noFrame();
    co_return AutomationTextLogResult{lines.join(u'\n'), static_cast<int>(lines.size()), now() - start};
}

MainTask<AutomationActionResult> VidmiraAutomationService::startTextStream(bool applyingCaptureArea)
{
    requireReadAccess();
    co_await ensureCaptureDiscoveryReady(true);
    stopTextStreamInternal();
    textStream_.start(applyingCaptureArea);
    // Shown like any operation's activity but without its log line, and kept until the
    // stream stops.
    const QString streaming = QStringLiteral("Streaming text");
    Metrics::set(metricsCategory, metricsName, streaming, false);
    if (preferences_.automationShowsActivity())
        setPublishedActivity(true, streaming);
    co_return AutomationActionResult{
        true, QStringLiteral("Text stream started. Poll poll_text_stream for new lines; stop_text_stream when done.")};
}

AutomationTextStreamResult VidmiraAutomationService::pollTextStream()
{
    requireReadAccess();
    return textStream_.poll();
}

void VidmiraAutomationService::stopTextStreamInternal()
{
    textStream_.stop();
    Metrics::remove(metricsCategory, metricsName);
    // Another operation's indicator is left alone.
    if (activityDescription_ == QStringLiteral("Streaming text"))
        setPublishedActivity(false, std::nullopt);
}

MainTask<AutomationActionResult> VidmiraAutomationService::analyzeText(QString prompt, bool applyingCaptureArea)
{
    requireReadAccess();
    co_await ensureCaptureDiscoveryReady(true);
    beginActivity(QStringLiteral("Analyzing text"));
    ActivityScope activity(*this, &VidmiraAutomationService::endActivity);
    co_await waitForLatestFrame(firstFrameWaitTimeout);
    auto snapshot = capture_->currentFrameSnapshot(applyingCaptureArea, QStringLiteral("automation analyze_text"));
    if (!snapshot)
        throw VidmiraAutomationError::noFrame();
    // The whole text goes to the model, even when it is empty: the request may be about that.
    const QString text = co_await recognizedText(std::move(snapshot->image));
    const auto model = languageModel_;
    const std::optional<QString> answer = co_await model->analyze(prompt, text);
    if (!answer)
        throw VidmiraAutomationError::operationFailed(
            QStringLiteral("The on-device model is unavailable. It requires a local model server on this computer."));
    co_return AutomationActionResult{true, *answer};
}

std::vector<AutomationTriggerEvent> VidmiraAutomationService::pollTriggers()
{
    requireReadAccess();
    // Whatever the watcher's switch for queueing says: it only decides what gets queued.
    return PendingTriggers::shared().takeAll();
}

// Seconds read like frame rates: whole within a hundredth, else two decimals.
QString VidmiraAutomationService::formattedDuration(double seconds)
{
    return formattedFPS(seconds) + QStringLiteral(" seconds");
}

MainTask<AutomationRecordingResult> VidmiraAutomationService::startVideoCapture(double duration)
{
    requireReadAccess();
    // A duration that is no number has no bound to be brought into.
    if (std::isnan(duration))
        throw invalidDuration();
    co_await ensureCaptureDiscoveryReady(true);
    co_await waitForLatestFrame(firstFrameWaitTimeout);
    // The snapshot only proves that a frame can be had.
    if (!capture_->currentFrameSnapshot(false, QStringLiteral("automation timed video capture readiness")))
        throw VidmiraAutomationError::noFrame();
    const double bounded = std::clamp(duration, minimumTimedCaptureDuration, maximumTimedCaptureDuration);
    beginActivity(QStringLiteral("Recording video for ") + formattedDuration(bounded));
    ActivityScope activity(*this, &VidmiraAutomationService::endActivity);

    auto token = std::make_shared<std::optional<QUuid>>();
    // Named, not a temporary of the co_await expression (see frameRecord).
    auto finished = awaitCompletionWithin<RecordingOutcome>(
        bounded + recordingFinishTimeout,
        [capture = capture_, bounded, token](std::function<void(RecordingOutcome)> done) {
            *token = capture->startAutomationRecording(bounded,
                                                       [done](const RecordingOutcome& outcome) { done(outcome); });
            if (!*token)
                done({});
        });
    const std::optional<RecordingOutcome> outcome = co_await finished;
    if (!*token)
        throw VidmiraAutomationError::operationFailed(QStringLiteral("Video recording is already active."));
    if (!outcome) {
        // Stopped, so that the engine is free for the next recording; its late answer is dropped.
        capture_->stopAutomationRecording(**token);
        throw VidmiraAutomationError::operationFailed(
            QStringLiteral("Timed out waiting for the video recording to finish."));
    }
    if (outcome->error)
        throw *outcome->error;
    if (!outcome->result)
        throw VidmiraAutomationError::operationFailed(QStringLiteral("Video recording is already active."));
    const RecordingFileResult& file = *outcome->result;
    co_return AutomationRecordingResult{true, file.url, file.durationSeconds,
                                        QStringLiteral("Recorded full-frame video for ")
                                            + formattedDuration(file.durationSeconds) + u'.'};
}

MainTask<AutomationFrame> VidmiraAutomationService::waitForFrameChange(QString frameID, double timeout,
                                                                       double minimumDifference)
{
    requireReadAccess();
    const CachedFrame* cached = frameCache_.find(frameID);
    if (!cached)
        throw VidmiraAutomationError::frameNotKnown();
    // Other requests may push it out of the cache while this one sleeps.
    const CachedFrame reference = *cached;
    beginActivity(QStringLiteral("Waiting for display change"));
    ActivityScope activity(*this, &VidmiraAutomationService::endActivity);
    // A limit that is not a number would leave no deadline: the shortest wait stands for it.
    const double limit = std::isnan(timeout) ? 0.1 : std::clamp(timeout, 0.1, 60.0);
    const double threshold = std::isnan(minimumDifference) ? 1.0 : std::clamp(minimumDifference, 0.0, 1.0);
    const double deadline = platform::processClock().uptime() + limit;
    while (platform::processClock().uptime() < deadline) {
        requireReadAccess();
        if (auto snapshot = capture_->currentFrameSnapshot(reference.appliesCaptureArea,
                                                           QStringLiteral("automation changed frame"))) {
            const auto plan = automationImagePlan(snapshot->image.size(), reference.maxWidth, reference.maxHeight);
            if (isFrameChangeMeaningful(reference, cachedFrame(*snapshot, reference.appliesCaptureArea, plan),
                                        threshold))
                co_return co_await frameRecord(std::move(*snapshot), reference.appliesCaptureArea, plan);
        }
        co_await platform::sleepFor(0.15);
    }
    throw VidmiraAutomationError::operationFailed(
        QStringLiteral("Timed out waiting for the remote display to change."));
}

MainTask<void> VidmiraAutomationService::validateCurrentFrame(QString frameID)
{
    const CachedFrame* cached = frameCache_.find(frameID);
    if (!cached)
        throw VidmiraAutomationError::frameNotKnown();
    const CachedFrame reference = *cached;
    co_await waitForLatestFrame(staleValidationFrameWaitTimeout);
    const auto snapshot = capture_->currentFrameSnapshot(reference.appliesCaptureArea,
                                                         QStringLiteral("automation stale-frame validation"));
    if (!snapshot)
        throw VidmiraAutomationError::noFrame();
    const auto plan = automationImagePlan(snapshot->image.size(), reference.maxWidth, reference.maxHeight);
    if (vidmira::frameID(cachedFrame(*snapshot, reference.appliesCaptureArea, plan)) != frameID)
        throw VidmiraAutomationError::staleFrame();
}

MainTask<AutomationActionResult> VidmiraAutomationService::typeText(QString text)
{
    requireControlAccess();
    beginActivity(QStringLiteral("Typing on target"));
    ActivityScope activity(*this, &VidmiraAutomationService::endActivity);
    struct Run {
        bool started = false;
        AutomationDongleControl::TypingResult result;
    };
    // Named, not a temporary of the co_await expression (see frameRecord).
    platform::CompletionAwaiter<Run>::Starter start = [mirakey = mirakey_, text](std::function<void(Run)> done) {
        const bool started = mirakey->typePlainText(
            text, [done](AutomationDongleControl::TypingResult result) { done({true, result}); });
        if (!started)
            done({});
    };
    const Run run = co_await platform::awaitCompletion<Run>(std::move(start));
    if (!run.started)
        throw VidmiraAutomationError::operationFailed(QStringLiteral("Mirakey could not start typing."));
    const int n = run.result.typed;
    const QString characters = QString::number(n) + (n == 1 ? QStringLiteral(" character") : QStringLiteral(" characters"));
    // A run the link cut short is no success, whatever was typed before.
    if (run.result.interrupted)
        throw VidmiraAutomationError::operationFailed(QStringLiteral("Mirakey stopped typing after ") + characters
                                                      + QStringLiteral(" because the dongle went away."));
    co_return AutomationActionResult{true, QStringLiteral("Typed ") + characters
                                               + (run.result.truncated ? QStringLiteral(" (input truncated)") : QString())
                                               + u'.'};
}

AutomationActionResult VidmiraAutomationService::pressKey(QString key, QStringList modifiers)
{
    requireControlAccess();
    beginActivity(QStringLiteral("Pressing ") + clientLogText(key));
    ActivityScope activity(*this, &VidmiraAutomationService::endActivity);
    const auto usage = usbKeycode(key);
    if (!usage)
        throw VidmiraAutomationError::unsupportedKey(key);
    if (!mirakey_->sendUSBKeyPress(*usage, usbModifiers(modifiers)))
        throw VidmiraAutomationError::mirakeyUnavailable();
    return {true, QStringLiteral("Pressed ") + key + u'.'};
}

AutomationActionResult VidmiraAutomationService::movePointer(std::int64_t dx, std::int64_t dy)
{
    requireControlAccess();
    beginActivity(QStringLiteral("Moving target pointer"));
    ActivityScope activity(*this, &VidmiraAutomationService::endActivity);
    if (!mirakey_->sendAutomationMouse(reportAmount(dx), reportAmount(dy), 0))
        throw VidmiraAutomationError::mirakeyUnavailable();
    return {true, QStringLiteral("Moved pointer by ") + QString::number(dx) + QStringLiteral(", ") + QString::number(dy)
                      + u'.'};
}

AutomationActionResult VidmiraAutomationService::scroll(std::int64_t amount)
{
    requireControlAccess();
    beginActivity(QStringLiteral("Scrolling target"));
    ActivityScope activity(*this, &VidmiraAutomationService::endActivity);
    if (!mirakey_->sendAutomationMouse(0, 0, reportAmount(amount)))
        throw VidmiraAutomationError::mirakeyUnavailable();
    return {true, QStringLiteral("Scrolled by ") + QString::number(amount) + u'.'};
}

MainTask<AutomationActionResult> VidmiraAutomationService::clickCurrentPointer(QString button,
                                                                             std::optional<QString> expectedFrameID)
{
    requireControlAccess();
    if (expectedFrameID)
        co_await validateCurrentFrame(*expectedFrameID);
    beginActivity(QStringLiteral("Clicking target"));
    ActivityScope activity(*this, &VidmiraAutomationService::endActivity);
    if (!mirakey_->clickAutomationMouse(mouseButton(button)))
        throw VidmiraAutomationError::mirakeyUnavailable();
    co_return AutomationActionResult{true, QStringLiteral("Clicked ") + button + QStringLiteral(" mouse button.")};
}

MainTask<AutomationActionResult> VidmiraAutomationService::clickCapturedPixel(std::int64_t x, std::int64_t y,
                                                                              QString frameID, QString button)
{
    requireControlAccess();
    const CachedFrame* cached = frameCache_.find(frameID);
    if (!cached)
        throw VidmiraAutomationError::frameNotKnown();
    const CachedFrame frame = *cached;
    if (x < 0 || x >= frame.width || y < 0 || y >= frame.height)
        throw VidmiraAutomationError::invalidCoordinate();
    co_await validateCurrentFrame(frameID);
    beginActivity(QStringLiteral("Clicking captured point"));
    ActivityScope activity(*this, &VidmiraAutomationService::endActivity);
    // The dongle moves only relatively: drive the pointer into the top-left corner, then
    // move one count per source pixel of the returned image's point.
    constexpr int cornerMove = -16384;
    if (!mirakey_->sendAutomationMouse(cornerMove, cornerMove, 0))
        throw VidmiraAutomationError::mirakeyUnavailable();
    co_await platform::sleepFor(0.12);
    const auto sourceOffset = [](double scale, std::int64_t pixel) {
        return std::llround(scale * static_cast<double>(pixel));
    };
    const int dx = reportAmount(frame.cropX + sourceOffset(frame.coordinateScaleX, x));
    const int dy = reportAmount(frame.cropY + sourceOffset(frame.coordinateScaleY, y));
    if (!mirakey_->sendAutomationMouse(dx, dy, 0))
        throw VidmiraAutomationError::mirakeyUnavailable();
    co_await platform::sleepFor(0.1);
    if (!mirakey_->clickAutomationMouse(mouseButton(button)))
        throw VidmiraAutomationError::mirakeyUnavailable();
    co_return AutomationActionResult{
        true, QStringLiteral("Clicked captured pixel ") + QString::number(x) + QStringLiteral(", ") + QString::number(y)
                  + QStringLiteral(". Verify the next frame because Mirakey uses relative pointer motion.")};
}

} // namespace vidmira
