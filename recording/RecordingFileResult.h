#pragma once

#include "foundation/CaptureEngineError.h"

#include <QString>

#include <functional>
#include <optional>

namespace vidmira {

// A finished automation recording: the movie in the download folder and its length.
struct RecordingFileResult {
    QString url; // the file's path
    double durationSeconds = 0;
};

// What an automation recording ends with: the movie, or the error that prevented it.
struct RecordingOutcome {
    std::optional<RecordingFileResult> result;
    std::optional<CaptureEngineError> error;
};

using RecordingCompletion = std::function<void(const RecordingOutcome& outcome)>;

// The texts of the warning shown before a full-frame recording while a capture area is
// set, and how the window that shows it answers: true for "Continue".
struct CropWarning {
    static inline const QString message = QStringLiteral("Full Video Will Be Recorded");
    static inline const QString informativeText = QStringLiteral(
        "Video recordings are not cropped to the capture area.\n\nContinue with full-frame video recording?");
    static inline const QString continueButton = QStringLiteral("Continue");
    static inline const QString cancelButton = QStringLiteral("Cancel");
};
using CropWarningPresenter = std::function<void(std::function<void(bool proceed)> answer)>;

} // namespace vidmira
