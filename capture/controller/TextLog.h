#pragma once

#include "capture/framepath/FrameFingerprint.h"
#include "platform/files/SafeFileWrite.h"
#include "platform/recognition/TextRecognizer.h"
#include "platform/time/MainTimer.h"
#include "platform/dispatch/Mutex.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <mutex>
#include <optional>

namespace vidmira {
class DeviceObj;
} // namespace vidmira

namespace vidmira::controller {

// The running text log: every 2 s it looks at the picture, recognises the text when the
// picture changed (or 10 s have passed), and appends the lines that do not repeat those
// of the last pass that wrote to "ExtractedTextLog.txt" in the download folder. Main
// thread, apart from the in-flight flag.
class TextLog {
public:
    explicit TextLog(DeviceObj& owner) : owner_(owner) {}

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

    DeviceObj& owner_;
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
};

} // namespace vidmira::controller
