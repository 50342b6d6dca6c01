#pragma once

#include "frames/CaptureSessionAccess.h"
#include "frames/FrameSource.h"
#include "recording/RecordingFileResult.h"
#include "platform/movie/MovieFileOutput.h"
#include "platform/time/MainTimer.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <string>

namespace vidmira::controller {

// Recording the capture into a movie: the user's toggle, the automation recording with a
// duration, and the finish that moves the movie into the download folder. Main thread,
// except the output's callbacks, which arrive on its encoder queue and hop over.
class MovieRecording {
public:
    // What a recording needs of the capture beside its session and frames. Main thread.
    struct Links {
        std::function<platform::CaptureFormatPtr()> activeFormat;
        std::function<double()> activeFrameRate;
        // The sound a new movie carries (the pass-through's, while it runs).
        std::function<std::optional<platform::MovieAudioFormat>(const platform::MovieFileOutputPtr&)> audioFormat;
        std::function<void(const QString&)> presentDisplayMessage;
        std::function<void()> isRecordingChanged;
    };

    // Records through session's movie output; frames says whether a capture area is set.
    MovieRecording(CaptureSessionAccess& session, const FrameSource& frames, Links links)
        : session_(session), frames_(frames), links_(std::move(links))
    {
    }

    // Whether a recording runs or is starting. Main thread.
    bool isRecording() const { return isRecording_; }
    void setIsRecording(bool value);


    void toggleRecording();
    void showCropWarningIfNeeded(std::function<void(bool)> continueHandler);
    void startVideoRecording();
    void stopVideoRecording(bool isAppTermination);
    std::optional<QUuid> startAutomationRecording(double duration, RecordingCompletion completion);
    void stopAutomationRecording(const QUuid& token);

    // Stops a running or starting recording and runs done once the file has been settled
    // (moved or deleted) and every completion called, or after timeoutSeconds; at once
    // when no recording is in flight.
    void finishForTermination(std::function<void()> done, double timeoutSeconds = 10.0);

    bool hasShownCropWarningThisSession() const { return hasShownCropWarning_; }
    const platform::MovieFileOutputPtr& movieFileOutput() const { return output_; }
    void setCropWarningPresenter(CropWarningPresenter presenter) { cropWarningPresenter_ = std::move(presenter); }
    void setMovieWriterFactory(platform::MovieFileOutput::WriterFactory factory) { writerFactory_ = std::move(factory); }

private:
    struct Finished {
        platform::MovieFileOutputPtr output;
        std::string temporaryPath;
        std::optional<QString> movedTo;
        std::optional<CaptureEngineError> error;
        std::optional<double> loadedDuration;
        double finishedAt = 0;
    };

    void fileStarted(const std::string& path);
    // On the encoder queue: settles the file, then hands the rest to the main thread.
    static Finished settleFile(platform::MovieFileOutputPtr output, const std::string& path,
                               const std::optional<std::string>& error, bool complete);
    void fileFinished(const Finished& finished);
    void setRecordingRow(bool on);
    void clearAutomation();

    CaptureSessionAccess& session_;
    const FrameSource& frames_;
    const Links links_;
    bool isRecording_ = false;
    platform::MovieFileOutputPtr output_;
    platform::MovieFileOutput::WriterFactory writerFactory_;
    CropWarningPresenter cropWarningPresenter_;
    bool hasShownCropWarning_ = false;
    // A file was asked for and its finish has not run on the main thread yet: no other
    // recording starts meanwhile, so each finish belongs to exactly one start.
    bool fileInFlight_ = false;
    std::function<void()> recordingStopCompletion_;
    RecordingCompletion automationCompletion_;
    std::optional<QUuid> automationToken_;
    std::optional<double> automationRequestedDuration_;
    std::optional<double> automationStartedAt_;
    platform::MainTimer automationStopTimer_;
    platform::MainTimer terminationTimeout_;
    // Work posted to the main thread reaches the part only while this lives.
    QObject lifetime_;
};

} // namespace vidmira::controller
