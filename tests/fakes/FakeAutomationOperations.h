#pragma once

#include "automation/AutomationOperations.h"

#include <QStringList>

#include <functional>

namespace vidmira::tests {

// The operations behind the method table, answering at once: each call is written to
// calls as "name(arguments)", and fail, when set, is thrown instead of answering.
class FakeAutomationOperations final : public AutomationOperations {
public:
    QStringList calls;
    std::function<void()> fail;
    bool readAccess = true;
    bool streamActive = false;
    AutomationStatus statusRecord;
    AutomationFrame frame;
    std::vector<AutomationCaptureDevice> devices;
    AutomationDiagnostics diagnosticsRecord;
    AutomationTextResult textResult;
    AutomationTextLogResult textLogResult;
    AutomationRecordingResult recordingResult;

    platform::MainTask<AutomationStatus> status() override
    {
        note(QStringLiteral("status()"));
        co_return copy(statusRecord);
    }
    platform::MainTask<std::vector<AutomationCaptureDevice>> listCaptureDevices() override
    {
        note(QStringLiteral("listCaptureDevices()"));
        co_return copy(devices);
    }
    platform::MainTask<AutomationDiagnostics> diagnostics() override
    {
        note(QStringLiteral("diagnostics()"));
        co_return copy(diagnosticsRecord);
    }
    platform::MainTask<AutomationActionResult> selectCaptureMode(QString device, QString mode) override
    {
        note(QStringLiteral("selectCaptureMode(%1,%2)").arg(device, mode));
        co_return done();
    }
    std::vector<AutomationMirakey> listMirakeys() override
    {
        note(QStringLiteral("listMirakeys()"));
        return {};
    }
    AutomationActionResult connectMirakey(QString id) override
    {
        note(QStringLiteral("connectMirakey(%1)").arg(id));
        return done();
    }
    AutomationActionResult disconnectMirakey() override
    {
        note(QStringLiteral("disconnectMirakey()"));
        return done();
    }
    platform::MainTask<AutomationFrame> captureFrame(bool area, std::optional<std::int64_t> w,
                                                     std::optional<std::int64_t> h) override
    {
        note(QStringLiteral("captureFrame(%1,%2,%3)").arg(flag(area), number(w), number(h)));
        co_return copy(frame);
    }
    platform::MainTask<AutomationTextResult> recognizeText(bool area) override
    {
        note(QStringLiteral("recognizeText(%1)").arg(flag(area)));
        co_return copy(textResult);
    }
    platform::MainTask<AutomationTextLogResult> startTextLogging(double duration, bool area) override
    {
        note(QStringLiteral("startTextLogging(%1,%2)").arg(duration).arg(flag(area)));
        co_return copy(textLogResult);
    }
    platform::MainTask<AutomationActionResult> startTextStream(bool area) override
    {
        note(QStringLiteral("startTextStream(%1)").arg(flag(area)));
        co_return done();
    }
    AutomationTextStreamResult pollTextStream() override
    {
        note(QStringLiteral("pollTextStream()"));
        return {};
    }
    platform::MainTask<AutomationActionResult> analyzeText(QString prompt, bool area) override
    {
        note(QStringLiteral("analyzeText(%1,%2)").arg(prompt, flag(area)));
        co_return done();
    }
    std::vector<AutomationTriggerEvent> pollTriggers() override
    {
        note(QStringLiteral("pollTriggers()"));
        return {};
    }
    platform::MainTask<AutomationRecordingResult> startVideoCapture(double duration) override
    {
        note(QStringLiteral("startVideoCapture(%1)").arg(duration));
        co_return copy(recordingResult);
    }
    platform::MainTask<AutomationFrame> waitForFrameChange(QString id, double timeout, double difference) override
    {
        note(QStringLiteral("waitForFrameChange(%1,%2,%3)").arg(id).arg(timeout).arg(difference));
        co_return copy(frame);
    }
    platform::MainTask<AutomationActionResult> typeText(QString text) override
    {
        note(QStringLiteral("typeText(%1)").arg(text));
        co_return done();
    }
    AutomationActionResult pressKey(QString key, QStringList modifiers) override
    {
        note(QStringLiteral("pressKey(%1,[%2])").arg(key, modifiers.join(QLatin1Char(' '))));
        return done();
    }
    AutomationActionResult movePointer(std::int64_t dx, std::int64_t dy) override
    {
        note(QStringLiteral("movePointer(%1,%2)").arg(dx).arg(dy));
        return done();
    }
    AutomationActionResult scroll(std::int64_t amount) override
    {
        note(QStringLiteral("scroll(%1)").arg(amount));
        return done();
    }
    platform::MainTask<AutomationActionResult> clickCurrentPointer(QString button,
                                                                   std::optional<QString> frameID) override
    {
        note(QStringLiteral("clickCurrentPointer(%1,%2)").arg(button, frameID ? QLatin1Char('"') + *frameID + QLatin1Char('"') : QStringLiteral("-")));
        co_return done();
    }
    platform::MainTask<AutomationActionResult> clickCapturedPixel(std::int64_t x, std::int64_t y, QString frameID,
                                                                  QString button) override
    {
        note(QStringLiteral("clickCapturedPixel(%1,%2,%3,%4)").arg(x).arg(y).arg(frameID, button));
        co_return done();
    }
    bool readAccessEnabled() const override { return readAccess; }
    bool textStreamActive() const override { return streamActive; }
    void stopTextStreamInternal() override
    {
        calls << QStringLiteral("stopTextStreamInternal()");
        streamActive = false;
    }
    void releaseAllInputs() override { calls << QStringLiteral("releaseAllInputs()"); }

private:
    // A task's co_return moves from a non-const lvalue: answer with a copy, so the set
    // value stays for the next call.
    template <typename T>
    static T copy(const T& value)
    {
        return value;
    }
    void note(const QString& call)
    {
        calls << call;
        if (fail)
            fail();
    }
    static AutomationActionResult done() { return {true, QStringLiteral("done")}; }
    static QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
    static QString number(const std::optional<std::int64_t>& value)
    {
        return value ? QString::number(*value) : QStringLiteral("-");
    }
};

} // namespace vidmira::tests
