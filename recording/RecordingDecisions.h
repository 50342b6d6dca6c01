#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <functional>
#include <optional>

namespace vidmira::controller {

// The longest automation recording; longer requests are cut to it.
inline constexpr double maximumAutomationRecordingSeconds = 300.0;

// "Video_<date>.mov", the date as every file name carries it.
QString recordingFileName(const QDateTime& moment, const QLocale& locale);

// Where a finished movie goes in the download folder: its own name, or when that is
// taken "<name>_<seconds since 1970>.<extension>". No third name is tried.
QString recordingDestination(const QString& folder, const QString& fileName, qint64 secondsSince1970,
                             const std::function<bool(const QString& path)>& exists);

// The duration an automation recording runs: at least 0, at most the maximum; absent for a
// value that is not a finite number, which is refused.
std::optional<double> boundedAutomationDuration(double requested);

// The movie's length: the container's when it is a positive finite number, else the time
// between start and finish (at least 0; 0 without a start).
double recordingDuration(std::optional<double> loaded, std::optional<double> startedAt, double finishedAt);

} // namespace vidmira::controller
