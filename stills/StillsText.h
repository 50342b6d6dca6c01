#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace vidmira::controller {

// Now on the process clock's wall time, in local time.
QDateTime wallClockNow();

// "Screenshot_<date>.png", the date as every file name carries it.
QString screenshotFileName(const QDateTime& moment, const QLocale& locale = QLocale::system());

} // namespace vidmira::controller
