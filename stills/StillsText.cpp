/*
 * Reads the process clock's wall time and builds screenshot names from a moment and a locale.
 */
#include "stills/StillsText.h"

#include "platform/files/FileNameDate.h"
#include "platform/time/Clock.h"

#include <chrono>

namespace vidmira::controller {

QDateTime wallClockNow()
{
    // Anything finer than a millisecond is cut off by the cast, not rounded.
    const auto since = platform::processClock().wallNow().time_since_epoch();
    return QDateTime::fromMSecsSinceEpoch(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

QString screenshotFileName(const QDateTime& moment, const QLocale& locale)
{
    return QStringLiteral("Screenshot_") + platform::fileNameDate(moment, locale) + QStringLiteral(".png");
}

} // namespace vidmira::controller
