// Recording the capture into a movie and moving it into the download folder.
#include "recording/MovieRecording.h"

#include "foundation/Console.h"
#include "foundation/Metrics.h"
#include "recording/RecordingDecisions.h"
#include "platform/dispatch/MainThread.h"
#include "platform/movie/MovieDuration.h"
#include "platform/paths/DownloadsFolder.h"
#include "platform/paths/NoReplaceMove.h"
#include "platform/paths/PrivateFolder.h"
#include "platform/dispatch/ThreadingChecks.h"
#include "platform/time/Clock.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>

#include <algorithm>

#include <unistd.h>

namespace vidmira::controller {

namespace {

const QString rowCategory = QStringLiteral("\u23FA");
const QString rowName = QStringLiteral("Recording");

QString fileNameOf(const std::string& path)
{
    return QFileInfo(QString::fromStdString(path)).fileName();
}

// The private folder the temporary movie was made in goes with it.
void removeTemporaryFolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0)
        ::rmdir(path.substr(0, slash).c_str());
}

} // namespace

void MovieRecording::setRecordingRow(bool on)
{
    if (on)
        Metrics::set(rowCategory, rowName, QStringLiteral("Yes"), false);
    else
        Metrics::remove(rowCategory, rowName);
}

void MovieRecording::setIsRecording(bool value)
{
    threading::expectMainThread("isRecording");
    isRecording_ = value;
    links_.isRecordingChanged();
}

void MovieRecording::toggleRecording()
{
    threading::expectMainThread("toggleRecording");
    if (isRecording_) {
        stopVideoRecording(false);
        setRecordingRow(false);
        return;
    }
    QPointer<QObject> weak(&lifetime_);
    showCropWarningIfNeeded([this, weak](bool proceed) {
        if (!weak)
            return;
        if (!proceed) {
            Console::log(QStringLiteral("User canceled video recording after crop warning."));
            return;
        }
        startVideoRecording();
        if (isRecording_)
            setRecordingRow(true);
    });
}

void MovieRecording::showCropWarningIfNeeded(std::function<void(bool)> continueHandler)
{
    if (hasShownCropWarning_ || !frames_.captureArea()) {
        continueHandler(true);
        return;
    }
    hasShownCropWarning_ = true;
    // The warning runs on the next turn of the main loop, never inside the caller's call.
    platform::postToMain([presenter = cropWarningPresenter_, handler = std::move(continueHandler)]() mutable {
        if (presenter)
            presenter(std::move(handler));
        else
            handler(true); // without a window to ask in, the recording goes ahead
    });
}

void MovieRecording::startVideoRecording()
{
    threading::expectMainThread("startVideoRecording");
    if (fileInFlight_) {
        Console::log(QStringLiteral("Recording not started: the previous recording is still being saved."));
        return;
    }
    if (!output_) {
        auto output = std::make_shared<platform::MovieFileOutput>(writerFactory_);
        bool added = false;
        session_.configureCaptureSession([&](platform::CaptureSession& session) {
            if (session.canAddOutput(output)) {
                session.addOutput(output);
                added = true;
            }
        });
        if (!added) {
            Console::log(QStringLiteral("Could not add movie output for recording."));
            return;
        }
        output_ = std::move(output);
    }
    const double rate = links_.activeFrameRate();
    output_->setNominalFrameRate(rate > 0 ? rate : 30.0);
    // The movie has the size the device delivers; knowing it, the encoder is ready before
    // the first frame arrives.
    std::optional<platform::MoviePictureSize> picture;
    if (const auto format = links_.activeFormat(); format && format->width() > 0 && format->height() > 0)
        picture = platform::MoviePictureSize{format->width(), format->height()};
    output_->setPictureSize(picture);
    output_->setAudioFormat(links_.audioFormat(output_));

    const QString name = recordingFileName(QDateTime::currentDateTime(), QLocale::system());
    const auto folder = platform::makePrivateTemporaryFolder("vidmira-recording-");
    if (!folder) {
        Console::log(QStringLiteral("Recording error: Could not create a private temporary folder."));
        return;
    }
    const std::string path = *folder + '/' + name.toStdString();

    QPointer<QObject> weak(&lifetime_);
    platform::MovieFileOutput::Delegate delegate;
    delegate.didStart = [weak, this](const std::string& started) {
        platform::postToMain([weak, this, started] {
            if (weak)
                fileStarted(started);
        });
    };
    std::weak_ptr<platform::MovieFileOutput> weakOutput = output_;
    delegate.didFinish = [weak, this, weakOutput](const std::string& finishedPath, const std::optional<std::string>& error,
                                            bool complete) {
        auto finished = settleFile(weakOutput.lock(), finishedPath, error, complete);
        platform::postToMain([weak, this, finished = std::move(finished)] {
            if (weak)
                fileFinished(finished);
        });
    };
    session_.performOnSession(
        [output = output_, path, delegate = std::move(delegate)](platform::CaptureSession&) {
            output->startRecording(path, delegate);
        });
    fileInFlight_ = true;
    setIsRecording(true);
    Console::log(QStringLiteral("Recording started to temporary file ") + name + u'.');
}

void MovieRecording::stopVideoRecording(bool isAppTermination)
{
    Q_UNUSED(isAppTermination);
    threading::expectMainThread("stopVideoRecording");
    if (!output_)
        return;
    if (!output_->isRecording() && !isRecording_)
        return;
    // Decided on the session queue, after any start queued before it, so a stop that
    // overtakes its start on the main thread still ends the recording.
    session_.performOnSession([output = output_](platform::CaptureSession&) {
        if (output->isRecording())
            output->stopRecording();
    });
    setIsRecording(false);
    Console::log(QStringLiteral("Recording stopped."));
}

void MovieRecording::fileStarted(const std::string& path)
{
    automationStartedAt_ = platform::processClock().uptime();
    Console::log(QStringLiteral("Recording started writing to ") + fileNameOf(path) + u'.');
    if (automationToken_ && automationRequestedDuration_) {
        const QUuid token = *automationToken_;
        automationStopTimer_.start(*automationRequestedDuration_, false, [this, token] {
            stopAutomationRecording(token);
        });
    }
}

MovieRecording::Finished MovieRecording::settleFile(platform::MovieFileOutputPtr output, const std::string& path,
                                                    const std::optional<std::string>& error, bool complete)
{
    Finished finished;
    finished.output = std::move(output);
    finished.temporaryPath = path;
    finished.finishedAt = platform::processClock().uptime();
    std::optional<CaptureEngineError> recordingError;
    if (error) {
        const QString description = QString::fromStdString(*error);
        Console::log(QStringLiteral("Recording error: ") + description);
        recordingError = CaptureEngineError(QStringLiteral("Vidmira.MovieFile"), 1, description);
        if (!complete) {
            ::unlink(path.c_str());
            removeTemporaryFolderOf(path);
            finished.error = recordingError;
            return finished;
        }
        // The recording failed on the way, but what came before it is a playable movie:
        // it goes to the download folder like any other, and the failure is still the
        // outcome.
    }
    std::optional<CaptureEngineError> moveError;
    QString destination;
    if (const auto folder = platform::downloadsFolder()) {
        destination = recordingDestination(QString::fromStdString(*folder), fileNameOf(path),
                                           QDateTime::currentSecsSinceEpoch(),
                                           [](const QString& candidate) { return QFileInfo::exists(candidate); });
        if (const auto failure = platform::moveFileWithoutReplacing(path, destination.toStdString()))
            moveError = CaptureEngineError(QStringLiteral("Vidmira.MovieFile"), failure.value(),
                                           QString::fromStdString(failure.message()));
    } else {
        moveError = CaptureEngineError(QStringLiteral("Vidmira.Recording"), 1,
                                       QStringLiteral("Could not locate the Downloads folder."));
    }
    if (moveError) {
        Console::log(QStringLiteral("Recording finished but could not be moved to Downloads: ")
                     + moveError->localizedDescription() + QStringLiteral(". It remains at ")
                     + QString::fromStdString(path) + u'.');
        finished.error = recordingError ? recordingError : moveError;
        return finished;
    }
    removeTemporaryFolderOf(path);
    Console::log(QStringLiteral("Recording saved: ") + destination);
    if (recordingError) {
        finished.error = recordingError;
        return finished;
    }
    finished.movedTo = destination;
    finished.loadedDuration = platform::movieDurationSeconds(destination.toStdString());
    return finished;
}

void MovieRecording::fileFinished(const Finished& finished)
{
    setIsRecording(false);
    setRecordingRow(false);
    if (finished.output) {
        session_.configureCaptureSession([&](platform::CaptureSession& session) {
            const auto outputs = session.outputs();
            const platform::CaptureOutputPtr mine = finished.output;
            if (std::find(outputs.begin(), outputs.end(), mine) != outputs.end())
                session.removeOutput(mine);
        });
        if (output_ == finished.output)
            output_.reset();
    }
    fileInFlight_ = false;
    if (finished.movedTo)
        links_.presentDisplayMessage(QStringLiteral("Saved recording to Downloads: ")
                                     + QFileInfo(*finished.movedTo).fileName());
    else
        links_.presentDisplayMessage(QStringLiteral("Recording failed: ") + finished.error->localizedDescription());

    if (auto completion = std::exchange(automationCompletion_, {})) {
        RecordingOutcome outcome;
        if (finished.movedTo)
            outcome.result = RecordingFileResult{
                *finished.movedTo,
                recordingDuration(finished.loadedDuration, automationStartedAt_, finished.finishedAt)};
        else
            outcome.error = finished.error;
        clearAutomation();
        completion(outcome);
    } else {
        automationRequestedDuration_.reset();
        automationStartedAt_.reset();
    }
    if (auto stopped = std::exchange(recordingStopCompletion_, {}))
        stopped();
}

void MovieRecording::clearAutomation()
{
    automationCompletion_ = {};
    automationToken_.reset();
    automationRequestedDuration_.reset();
    automationStartedAt_.reset();
    automationStopTimer_.stop();
}

std::optional<QUuid> MovieRecording::startAutomationRecording(double duration, RecordingCompletion completion)
{
    threading::expectMainThread("startAutomationRecording");
    const auto bounded = boundedAutomationDuration(duration);
    if (!bounded || isRecording_ || automationCompletion_ || fileInFlight_)
        return std::nullopt;
    const QUuid token = QUuid::createUuid();
    automationCompletion_ = std::move(completion);
    automationToken_ = token;
    automationRequestedDuration_ = *bounded;
    automationStartedAt_.reset();
    startVideoRecording();
    if (!isRecording_) {
        clearAutomation();
        return std::nullopt;
    }
    setRecordingRow(true);
    return token;
}

void MovieRecording::stopAutomationRecording(const QUuid& token)
{
    if (automationToken_ && *automationToken_ == token)
        stopVideoRecording(false);
}

void MovieRecording::finishForTermination(std::function<void()> done, double timeoutSeconds)
{
    threading::expectMainThread("finishForTermination");
    if (!fileInFlight_) {
        done();
        return;
    }
    auto once = std::make_shared<std::function<void()>>(std::move(done));
    auto runOnce = [once] {
        if (auto work = std::exchange(*once, {}))
            work();
    };
    recordingStopCompletion_ = [this, runOnce] {
        terminationTimeout_.stop();
        runOnce();
    };
    terminationTimeout_.start(timeoutSeconds, false, [runOnce] {
        Console::log(QStringLiteral("Timed out waiting for recording finalization during termination."));
        runOnce();
    });
    // A start still on its way counts as a recording: the stop queues behind it.
    if (isRecording_ || (output_ && output_->isRecording()))
        stopVideoRecording(true);
}

} // namespace vidmira::controller
