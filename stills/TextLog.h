#pragma once

#include "frames/FrameSource.h"
#include "stills/SaveErrorAlerts.h"
#include "stills/TextRecognition.h"
#include "platform/files/SafeFileWrite.h"
#include "platform/recognition/TextRecognizer.h"
#include "platform/time/MainTimer.h"
#include "platform/dispatch/Mutex.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <mutex>
#include <optional>

namespace vidmira::controller {

// The running text log: every 2 s it looks at the picture, recognises the text when the
// picture changed (or 10 s have passed), and appends the lines that do not repeat those
// of the last pass that wrote to "ExtractedTextLog.txt" in the download folder. Main
// thread, apart from the in-flight flag.
class TextLog {
public:
    // Logs the text recognition reads in frames' pictures; failed appends go to alerts, and
    // loggingChanged hears of every start and stop.
    TextLog(const FrameSource& frames, TextRecognition& recognition, SaveErrorAlerts& alerts,
            std::function<void()> loggingChanged)
        : frames_(frames), textRecognition_(recognition), alerts_(alerts), loggingChanged_(std::move(loggingChanged))
    {
    }

    static constexpr double passInterval = 2.0;
    static constexpr double recognitionInterval = 10.0;
    static constexpr double changeThreshold = 0.015;
    static inline const QString fileName = QStringLiteral("ExtractedTextLog.txt");

    bool isLogging() const { return isLogging_; }
    const QStringList& lastExtractedTexts() const { return lastExtractedTexts_; }

    void toggleTextLogging();
    void startTextLogging();
    void stopTextLogging();
    // Termination: stops without writing the stop line.
    void stopWithoutMarker();
    void logExtractedText();
    void appendTextToLogFile(const QString& text);
    // Stands in for the write system call of the appends (tests make it fail).
    void setWriteCall(platform::WriteCall write) { writeCall_ = std::move(write); }

private:
    void setLogging(bool value);
    void handleResult(std::uint64_t run, const std::optional<QString>& text);
    bool isLineSimilarToPreviousEntries(const QString& line) const;
    void clearInFlight(std::uint64_t run);
    void cancelRecognition();

    const FrameSource& frames_;
    TextRecognition& textRecognition_;
    SaveErrorAlerts& alerts_;
    const std::function<void()> loggingChanged_;
    bool isLogging_ = false;
    platform::MainTimer timer_;
    std::optional<FrameFingerprint> fingerprint_;
    std::optional<double> lastOCRAt_;
    QStringList lastExtractedTexts_;
    // Each start begins a new run, so that a result of an earlier run never lands in it.
    std::uint64_t run_ = 0;
    threading::Mutex stateLock_{"TextLog.stateLock"};
    bool ocrInFlight_ = false;
    // The recognition of the last pass: a stop gives up its result, so it cancels it.
    platform::RecognitionRequestPtr recognition_;
    platform::WriteCall writeCall_;
    // Results posted to the main thread reach the part only while this lives.
    QObject lifetime_;
};

} // namespace vidmira::controller
