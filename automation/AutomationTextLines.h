#pragma once

#include "frames/FrameFingerprint.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace vidmira {

// The text that decides whether two recognised lines are the same: the line's words
// (split at any whitespace) joined by single spaces, lower-cased. Lines that differ only in
// letter case or in the runs of whitespace between and around their words share a key.
QString normalizedLineKey(const QString& line);

// Appends each line of text, trimmed, whose key is not yet in seen, and notes the key.
// Blank lines are skipped; a line keeps the letters and spacing of its first sighting.
void appendUniqueLines(const QString& text, QStringList& lines, QSet<QString>& seen);

// Whether a pass that watches the screen's text recognises this frame: always on a first
// frame or after refreshInterval since the last recognition; in between only when the
// frame differs from the last recognised one by at least changeThreshold.
struct TextRecognitionPace {
    std::optional<double> lastRecognition;
    std::optional<FrameFingerprint> lastFingerprint;
};
inline constexpr double textFrameChangeThreshold = 0.015;
bool shouldRecognizeFrame(const TextRecognitionPace& pace, const FrameFingerprint& fingerprint, double now,
                          double refreshInterval);

} // namespace vidmira
