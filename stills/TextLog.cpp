/*
 * Runs the text log on a repeating timer: a pass compares the newest frame with the one last
 * recognised, sends a snapshot to recognition when due, and gets the answer back on the main
 * thread, where new lines are appended to the file. A run number ties an answer to the start that
 * asked for it, and an in-flight flag keeps recognitions from overlapping within a run. The run
 * number, the fingerprint and the remembered lines are used on the main thread.
 */
#include "stills/TextLog.h"

#include "foundation/Console.h"
#include "foundation/Metrics.h"
#include "stills/StillsText.h"
#include "stills/TextLogRules.h"
#include "platform/dispatch/MainThread.h"
#include "platform/files/DownloadsDirectory.h"
#include "platform/files/FileNameDate.h"
#include "platform/files/SafeFileWrite.h"
#include "platform/time/Clock.h"

#include <QDateTime>
#include <QPointer>

#include <utility>

namespace vidmira::controller {

namespace {

const QString metricsCategory = QStringLiteral("📝");
const QString metricsName = QStringLiteral("Text Logging");

QString nowText()
{
    return platform::localizedDateText(wallClockNow());
}

} // namespace

void TextLog::setLogging(bool value)
{
    isLogging_ = value;
    loggingChanged_();
}

void TextLog::toggleTextLogging()
{
    if (isLogging_) {
        stopTextLogging();
        Metrics::remove(metricsCategory, metricsName);
    } else {
        startTextLogging();
        // Starting is refused until recognition is ready, so the metric follows isLogging_ and not
        // the call.
        if (isLogging_)
            Metrics::set(metricsCategory, metricsName, QStringLiteral("Yes"), false);
    }
}

void TextLog::startTextLogging()
{
    if (isLogging_) {
        Console::log("Text logging is already active.");
        return;
    }
    if (!textRecognition_.ensureReady())
        return;
    Console::log("ViewController: Starting text logging.");
    // Answers still on their way from an earlier run now carry an old number, so handleResult
    // drops them and clearInFlight leaves the new run's flag alone.
    ++run_;
    setLogging(true);
    // With no fingerprint to compare, the first frame of a run counts as changed.
    fingerprint_.reset();
    lastOCRAt_.reset();
    {
        std::lock_guard guard(stateLock_);
        ocrInFlight_ = false;
    }
    appendTextToLogFile(QStringLiteral("[Logging Started: ") + nowText() + QStringLiteral("]\n\n"));
    timer_.start(passInterval, true, [this] { logExtractedText(); });
}

void TextLog::stopTextLogging()
{
    if (!isLogging_) {
        Console::log("Text logging is not active.");
        return;
    }
    Console::log("ViewController: Stopping text logging.");
    // Clearing isLogging_ before the cancel makes a late answer fall out at the top of
    // handleResult.
    setLogging(false);
    timer_.stop();
    cancelRecognition();
    fingerprint_.reset();
    lastOCRAt_.reset();
    appendTextToLogFile(QStringLiteral("\n[Logging Stopped: ") + nowText() + QStringLiteral("]\n"));
}

void TextLog::stopWithoutMarker()
{
    timer_.stop();
    cancelRecognition();
    // The check keeps loggingChanged_ from hearing of a stop when nothing was running.
    if (isLogging_)
        setLogging(false);
}

void TextLog::logExtractedText()
{
    if (!isLogging_)
        return;
    // A pass while the save-error alert is open waits: a failing append on every pass
    // would otherwise queue alert after alert behind the one the user is reading.
    if (alerts_.isShowing())
        return;
    const platform::FramePtr frame = frames_.latestCapturedFrame();
    if (!frame) {
        Console::log("No frame available for text logging.");
        return;
    }
    auto fingerprint = frames_.frameFingerprint(*frame, true, 64, 36);
    if (!fingerprint)
        return;
    const double now = platform::processClock().uptime();
    // The comparison is with the frame last sent to recognition, not with the last pass, so slow
    // changes add up until they reach the threshold.
    const bool changed = !fingerprint_ || frameFingerprintDifference(*fingerprint_, *fingerprint) >= changeThreshold;
    // An unchanged picture recognised at uptime 100 is skipped at 108 (8 is below 10) and read
    // again at 110 (10 is not).
    if (lastOCRAt_ && !changed && now - *lastOCRAt_ < recognitionInterval)
        return;
    {
        std::lock_guard guard(stateLock_);
        // Leaving before fingerprint_ is updated keeps the change visible to the next pass.
        if (ocrInFlight_)
            return;
        ocrInFlight_ = true;
    }
    fingerprint_ = std::move(fingerprint);
    lastOCRAt_ = now;
    const auto snapshot = frames_.currentFrameSnapshot(true, QStringLiteral("text logging"));
    if (!snapshot) {
        clearInFlight(run_);
        return;
    }
    QPointer<QObject> owner(&lifetime_);
    // The completion runs on the recognition queue, so it only forwards the answer; owner is
    // tested on the main thread before this is used.
    recognition_ = textRecognition_.extractText(snapshot->image, [owner, this, run = run_](std::optional<QString> text) {
        platform::postToMain([owner, this, run, text = std::move(text)] {
            if (owner)
                handleResult(run, text);
        });
    });
}

void TextLog::handleResult(std::uint64_t run, const std::optional<QString>& text)
{
    if (!isLogging_ || run != run_ || !text || text->isEmpty()) {
        Console::log("No text recognized.");
        clearInFlight(run);
        return;
    }
    const QStringList lines = textLogLines(*text);
    Console::log(QStringLiteral("📝 Extracted lines (%1):").arg(lines.size()));
    for (const auto& line : lines)
        Console::log(QStringLiteral("- ") + line);
    QStringList fresh;
    for (const auto& line : lines) {
        if (!isLineSimilarToPreviousEntries(line))
            fresh.append(line);
    }
    Console::log(QStringLiteral("✅ Unique new lines (%1):").arg(fresh.size()));
    for (const auto& line : fresh)
        Console::log(QStringLiteral("- ") + line);
    if (!fresh.isEmpty()) {
        // All lines of this pass are remembered, not just the fresh ones: after A and B, a pass
        // reading B and C writes C, and the next pass is compared with B and C. A pass with
        // nothing new keeps the older list.
        lastExtractedTexts_ = lines;
        appendTextToLogFile(fresh.join(u'\n'));
    } else {
        Console::log("No new unique lines detected.");
    }
    clearInFlight(run);
}

bool TextLog::isLineSimilarToPreviousEntries(const QString& line) const
{
    const auto match = textLogRepeatOf(line, lastExtractedTexts_);
    if (!match)
        return false;
    Console::log(QStringLiteral("🔄 Skipping duplicate line: \"") + line + QStringLiteral("\" (similar to \"")
                 + lastExtractedTexts_[*match] + QStringLiteral("\")"));
    return true;
}

void TextLog::cancelRecognition()
{
    if (recognition_)
        std::exchange(recognition_, nullptr)->cancel();
}

void TextLog::clearInFlight(std::uint64_t run)
{
    // A result of an earlier run leaves the current run's flag alone.
    if (run != run_)
        return;
    std::lock_guard guard(stateLock_);
    ocrInFlight_ = false;
}

void TextLog::appendTextToLogFile(const QString& text)
{
    const auto folder = platform::downloadsDirectory();
    if (!folder) {
        Console::log("Failed to find downloads directory.");
        return;
    }
    // Two line feeds end each append, so a blank line separates the entries.
    if (const auto error = platform::appendToFile(*folder, fileName, (text + QStringLiteral("\n\n")).toUtf8(),
                                                  writeCall_)) {
        Console::log(QStringLiteral("Failed to write text to log file: ") + error->description);
        alerts_.showFromAnyThread(error->description);
        return;
    }
    Console::log("Text logged successfully.");
}

} // namespace vidmira::controller
