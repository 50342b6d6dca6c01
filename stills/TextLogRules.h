#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vidmira::controller {

// The recognised text's lines: split at every newline character (line feed to carriage
// return, next line, line and paragraph separators), empty pieces dropped, nothing
// trimmed.
QStringList textLogLines(const QString& text);

// The share of words two lines have in common: the words (split at blanks only, without
// duplicates, compared as canonically equivalent text) both hold, over the words either
// holds. Absent when neither holds a word.
std::optional<double> textLogWordOverlap(const QString& a, const QString& b);

// A line repeats an earlier one when their overlap is above this (strictly).
inline constexpr double textLogRepeatThreshold = 0.85;

// The first of previous that line repeats; absent when it repeats none.
std::optional<qsizetype> textLogRepeatOf(const QString& line, const QStringList& previous);

} // namespace vidmira::controller
