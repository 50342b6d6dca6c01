#pragma once

#include "platform/dispatch/Mutex.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <mutex>

namespace vidmira::platform::simulated {

// Every input report a simulated dongle receives, one line each:
// "<seconds since the log was opened, 3 decimals> <the report as lower-case hex>".
// Lines are flushed as they are written, so a reader outside the process sees them at once.
class ReportLog {
public:
    // Truncates or creates the file. isOpen() tells whether that worked.
    explicit ReportLog(const QString& path);

    bool isOpen() const;
    QString errorString() const;

    void append(const QByteArray& report);

    // The line append() writes, for the time and report given.
    static QByteArray formatLine(double secondsSinceStart, const QByteArray& report);

private:
    mutable threading::Mutex mutex_{"ReportLog.mutex", "SimulatedBluetoothCentral.mutex"};
    QFile file_;
    double start_;
};

} // namespace vidmira::platform::simulated
