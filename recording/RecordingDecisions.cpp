/*
 * Stateless decisions about a recorded movie: its name, a path that avoids a file already there,
 * the bounded length of an automation recording, and the length to report.
 */
#include "recording/RecordingDecisions.h"

#include "platform/files/FileNameDate.h"

#include <algorithm>
#include <cmath>

namespace vidmira::controller {

QString recordingFileName(const QDateTime& moment, const QLocale& locale)
{
    return QStringLiteral("Video_") + platform::fileNameDate(moment, locale) + QStringLiteral(".mov");
}

QString recordingDestination(const QString& folder, const QString& fileName, qint64 secondsSince1970,
                             const std::function<bool(const QString& path)>& exists)
{
    const QString first = folder + u'/' + fileName;
    if (!exists(first))
        return first;
    // The last dot splits the name, so clip.mov at 1700000000 becomes clip_1700000000.mov; without
    // a dot the seconds end the name.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QString stem = dot < 0 ? fileName : fileName.left(dot);
    const QString extension = dot < 0 ? QString() : fileName.mid(dot);
    return folder + u'/' + stem + u'_' + QString::number(secondsSince1970) + extension;
}

std::optional<double> boundedAutomationDuration(double requested)
{
    // Tested before the clamp, which would turn an infinite request into 300 seconds instead of
    // refusing it.
    if (!std::isfinite(requested))
        return std::nullopt;
    return std::clamp(requested, 0.0, maximumAutomationRecordingSeconds);
}

double recordingDuration(std::optional<double> loaded, std::optional<double> startedAt, double finishedAt)
{
    if (loaded && std::isfinite(*loaded) && *loaded > 0)
        return *loaded;
    if (!startedAt)
        return 0;
    // A finish earlier than the start gives 0, not a negative length.
    return std::max(0.0, finishedAt - *startedAt);
}

} // namespace vidmira::controller
