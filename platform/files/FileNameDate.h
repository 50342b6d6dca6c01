#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace vidmira::platform {

// A moment as the user's locale writes it: its short date, ", ", then its time with seconds
// and without the time zone (for the United States "12/19/26, 5:07:09 PM"). The text log's
// markers carry it.
QString localizedDateText(const QDateTime& moment, const QLocale& locale = QLocale::system());

// The same text made fit for a file name: every "/" and ":" becomes "-" and every blank
// "_". Every file name that carries a date (screenshots, recordings) takes it from here.
QString fileNameDate(const QDateTime& moment, const QLocale& locale = QLocale::system());

} // namespace vidmira::platform
