#include "capture/controller/StillsText.h"

#include "platform/time/Clock.h"

#include <QRegularExpression>

#include <chrono>

namespace vidmira::controller {

namespace {

// The locale's long time form names the time zone; the medium form leaves it out.
QString mediumTimeFormat(const QLocale& locale)
{
    QString format = locale.timeFormat(QLocale::LongFormat);
    static const QRegularExpression zone(QStringLiteral(R"(\s*\(?t+\)?\s*)"));
    format.replace(zone, QStringLiteral(" "));
    return format.trimmed();
}

} // namespace

QString localizedDateText(const QDateTime& moment, const QLocale& locale)
{
    return locale.toString(moment.date(), QLocale::ShortFormat) + QStringLiteral(", ")
           + locale.toString(moment.time(), mediumTimeFormat(locale));
}

QString fileNameDateText(const QString& dateText)
{
    QString text = dateText;
    text.replace(u'/', u'-');
    text.replace(u':', u'-');
    text.replace(u' ', u'_');
    return text;
}

QDateTime wallClockNow()
{
    const auto since = platform::processClock().wallNow().time_since_epoch();
    return QDateTime::fromMSecsSinceEpoch(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

QString screenshotFileName(const QDateTime& moment, const QLocale& locale)
{
    return QStringLiteral("Screenshot_") + fileNameDateText(localizedDateText(moment, locale)) + QStringLiteral(".png");
}

} // namespace vidmira::controller
