#pragma once

#include "automation/AutomationRecords.h"
#include "platform/coro/MainTask.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace vidmira {

// The operations the automation methods call, on the main thread. The service implements
// them; tests and the fuzzer give the method table fakes. Failures are thrown:
// VidmiraAutomationError, or another subsystem's error passed on unchanged.
class AutomationOperations {
public:
    virtual ~AutomationOperations() = default;

    virtual platform::MainTask<AutomationStatus> status() = 0;
    virtual platform::MainTask<std::vector<AutomationCaptureDevice>> listCaptureDevices() = 0;
    virtual platform::MainTask<AutomationDiagnostics> diagnostics() = 0;
    virtual platform::MainTask<AutomationActionResult> selectCaptureMode(QString deviceID, QString modeID) = 0;

    virtual std::vector<AutomationMirakey> listMirakeys() = 0;
    virtual AutomationActionResult connectMirakey(QString id) = 0;
    virtual AutomationActionResult disconnectMirakey() = 0;

    virtual platform::MainTask<AutomationFrame> captureFrame(bool applyingCaptureArea,
                                                             std::optional<std::int64_t> maxWidth,
                                                             std::optional<std::int64_t> maxHeight) = 0;
    virtual platform::MainTask<AutomationTextResult> recognizeText(bool applyingCaptureArea) = 0;
    virtual platform::MainTask<AutomationTextLogResult> startTextLogging(double duration,
                                                                         bool applyingCaptureArea) = 0;
    virtual platform::MainTask<AutomationActionResult> startTextStream(bool applyingCaptureArea) = 0;
    virtual AutomationTextStreamResult pollTextStream() = 0;
    virtual platform::MainTask<AutomationActionResult> analyzeText(QString prompt, bool applyingCaptureArea) = 0;
    virtual std::vector<AutomationTriggerEvent> pollTriggers() = 0;
    virtual platform::MainTask<AutomationRecordingResult> startVideoCapture(double duration) = 0;
    virtual platform::MainTask<AutomationFrame> waitForFrameChange(QString frameID, double timeout,
                                                                   double minimumDifference) = 0;

    virtual platform::MainTask<AutomationActionResult> typeText(QString text) = 0;
    virtual AutomationActionResult pressKey(QString key, QStringList modifiers) = 0;
    virtual AutomationActionResult movePointer(std::int64_t dx, std::int64_t dy) = 0;
    virtual AutomationActionResult scroll(std::int64_t amount) = 0;
    virtual platform::MainTask<AutomationActionResult> clickCurrentPointer(QString button,
                                                                           std::optional<QString> expectedFrameID) = 0;
    virtual platform::MainTask<AutomationActionResult> clickCapturedPixel(std::int64_t x, std::int64_t y,
                                                                          QString frameID, QString button) = 0;

    // What the server's own methods (stop_text_stream, release_all_inputs) need.
    virtual bool readAccessEnabled() const = 0;
    virtual bool textStreamActive() const = 0;
    virtual void stopTextStreamInternal() = 0;
    virtual void releaseAllInputs() = 0;
};

} // namespace vidmira
