#pragma once

#include "automation/AutomationCaptureEngine.h"
#include "automation/AutomationDongleControl.h"
#include "automation/AutomationFrameRecord.h"
#include "automation/AutomationOperations.h"
#include "automation/AutomationTextStream.h"
#include "automation/LastEncodedFrame.h"
#include "automation/llm/LanguageModel.h"
#include "automation/activity/AutomationActivitySource.h"
#include "platform/dispatch/SerialQueue.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vidmira {

class AppPreferences;

// The one object behind every automation request. Each operation checks its switch
// before anything else, then shows its activity (a console line, the Metrics entry and,
// when the user lets automation show it, the published state the badge observes) and
// clears the activity on every way out. Main thread only.
class VidmiraAutomationService final : public QObject,
                                       public AutomationOperations,
                                       public AutomationActivitySource {
    Q_OBJECT
    Q_PROPERTY(bool isActive READ isActive NOTIFY isActiveChanged)
    Q_PROPERTY(std::optional<QString> activityDescription READ activityDescription NOTIFY activityDescriptionChanged)

public:
    VidmiraAutomationService(std::shared_ptr<AutomationCaptureEngine> capture,
                             std::shared_ptr<AutomationDongleControl> mirakey, AppPreferences& preferences,
                             QObject* parent = nullptr);
    ~VidmiraAutomationService() override;

    // The application's instance; installed at start, before anything uses it.
    static VidmiraAutomationService& shared();
    // Makes the application's instance over DeviceObj::shared(), MirakeyController::shared()
    // and the settings store the application hands it; keeps an instance installed already.
    static void installApplicationShared(AppPreferences& preferences);
    // Replaces the shared instance (the test bed's parts, tests' fakes).
    static void installShared(std::unique_ptr<VidmiraAutomationService> service);

    bool isActive() const override { return isActive_; }
    const std::optional<QString>& activityDescription() const override { return activityDescription_; }
    void observeActivity(QObject* context, std::function<void()> changed) override;

    // --- Status, devices, modes, diagnostics ---------------------------------------
    platform::MainTask<AutomationStatus> status() override;
    platform::MainTask<std::vector<AutomationCaptureDevice>> listCaptureDevices() override;
    platform::MainTask<AutomationDiagnostics> diagnostics() override;
    platform::MainTask<AutomationActionResult> selectCaptureMode(QString deviceID, QString modeID) override;

    // --- Dongles -----------------------------------------------------------------------
    std::vector<AutomationMirakey> listMirakeys() override;
    AutomationActionResult connectMirakey(QString id) override;
    AutomationActionResult disconnectMirakey() override;

    // --- Frames, text, recording, keyboard and pointer --------------------------------
    platform::MainTask<AutomationFrame> captureFrame(bool applyingCaptureArea, std::optional<std::int64_t> maxWidth,
                                                     std::optional<std::int64_t> maxHeight) override;
    platform::MainTask<AutomationTextResult> recognizeText(bool applyingCaptureArea) override;
    platform::MainTask<AutomationTextLogResult> startTextLogging(double duration, bool applyingCaptureArea) override;
    platform::MainTask<AutomationActionResult> startTextStream(bool applyingCaptureArea) override;
    AutomationTextStreamResult pollTextStream() override;
    platform::MainTask<AutomationActionResult> analyzeText(QString prompt, bool applyingCaptureArea) override;
    std::vector<AutomationTriggerEvent> pollTriggers() override;
    platform::MainTask<AutomationRecordingResult> startVideoCapture(double duration) override;
    platform::MainTask<AutomationFrame> waitForFrameChange(QString frameID, double timeout,
                                                           double minimumDifference) override;
    platform::MainTask<AutomationActionResult> typeText(QString text) override;
    AutomationActionResult pressKey(QString key, QStringList modifiers) override;
    AutomationActionResult movePointer(std::int64_t dx, std::int64_t dy) override;
    AutomationActionResult scroll(std::int64_t amount) override;
    platform::MainTask<AutomationActionResult> clickCurrentPointer(QString button,
                                                                   std::optional<QString> expectedFrameID) override;
    platform::MainTask<AutomationActionResult> clickCapturedPixel(std::int64_t x, std::int64_t y, QString frameID,
                                                                  QString button) override;

    bool readAccessEnabled() const override;
    bool textStreamActive() const override { return textStream_.isActive(); }
    void stopTextStreamInternal() override;
    void releaseAllInputs() override;

    // The colour mode names a mode offers: "Automatic" first, then each of its colour
    // spaces' names once, in first-seen order.
    static QStringList selectableColorModeNames(const std::vector<platform::CaptureColorSpace>& spaces);
    static QString authorizationText(const std::optional<platform::CaptureAuthorization>& status);
    // Seconds as the recording and logging texts write them: "10 seconds" within 0.01 of
    // a whole number, else two decimals ("2.50 seconds").
    static QString formattedDuration(double seconds);

    // Named constants the frame, text and recording operations share.
    static constexpr int maximumCachedFrames = 12;
    static constexpr double firstFrameWaitTimeout = 6.0;
    static constexpr double staleValidationFrameWaitTimeout = 1.0;
    static constexpr double minimumTimedCaptureDuration = 0.5;
    static constexpr double maximumTimedCaptureDuration = 300.0;
    static constexpr double timedTextLoggingSampleInterval = 2.0;
    static constexpr double timedTextLoggingRefreshInterval = 10.0;
    // How long a recognition may take before the request gives up on it, and how long a
    // recording may take to be saved after its duration.
    static constexpr double textRecognitionTimeout = 120.0;
    static constexpr double recordingFinishTimeout = 60.0;

    // The model that answers analyze_text: the local model server unless replaced (tests,
    // the test bed).
    void setLanguageModel(std::shared_ptr<LanguageModel> model) { languageModel_ = std::move(model); }

    // The queue that reduces and encodes frames off the main thread; tests wait on it.
    platform::SerialQueue& imageQueue() { return *imageQueue_; }

signals:
    void isActiveChanged();
    void activityDescriptionChanged();
    // Once after every change of either published value, for observers of the pair.
    void activityChanged();

private:
    static std::unique_ptr<VidmiraAutomationService>& sharedSlot();
    void requireReadAccess() const;
    void requireControlSwitch() const;
    void requireControlAccess() const;
    void beginActivity(const QString& text);
    void endActivity();
    platform::MainTask<bool> ensureCaptureDiscoveryReady(bool selectInitialMode);
    platform::MainTask<bool> ensureVideoPermissionForDiscovery();
    bool selectInitialCaptureModeIfPossible();
    bool discoveryReady(bool selectInitialMode);
    void setPublishedActivity(bool active, const std::optional<QString>& description);
    platform::MainTask<void> waitForLatestFrame(double timeout);
    AutomationTextStream::Hooks textStreamHooks();
    // The image's recognised lines joined by line feeds; "" when none were read. Throws
    // the time-out error when recognition does not answer in time.
    platform::MainTask<QString> recognizedText(QImage image);
    // Refuses unless the display still shows the cached frame at its geometry.
    platform::MainTask<void> validateCurrentFrame(QString frameID);
    // Reduces and encodes the snapshot's image, caches its geometry and makes the record.
    platform::MainTask<AutomationFrame> frameRecord(FrameSnapshot snapshot, bool applyingCaptureArea,
                                                    AutomationImagePlan plan);

    std::shared_ptr<AutomationCaptureEngine> capture_;
    std::shared_ptr<AutomationDongleControl> mirakey_;
    AppPreferences& preferences_;

    bool isActive_ = false;
    std::optional<QString> activityDescription_;

    AutomationFrameCache frameCache_{maximumCachedFrames};
    std::shared_ptr<platform::SerialQueue> imageQueue_;
    std::shared_ptr<const platform::PngEncoder> pngEncoder_;
    // Read and written on imageQueue_ alone.
    std::shared_ptr<LastEncodedFrame> lastEncoded_;
    std::shared_ptr<LanguageModel> languageModel_;
    // Last: its loop uses the members above, and stops before they go.
    AutomationTextStream textStream_;
};

} // namespace vidmira
