#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace vidmira::controller {

// A moment as the user's locale writes it: its short date, then its time with seconds
// and without the time zone (for the United States "12/19/26, 5:07:09 AM").
QString localizedDateText(const QDateTime& moment, const QLocale& locale = QLocale::system());

// The date text made fit for a file name: "/" and ":" become "-", blanks become "_".
QString fileNameDateText(const QString& dateText);

// Now on the process clock's wall time, in local time.
QDateTime wallClockNow();

// "Screenshot_<date>.png".
QString screenshotFileName(const QDateTime& moment, const QLocale& locale = QLocale::system());

} // namespace vidmira::controller
