#include "platform/bluetooth/simulated/ReportLog.h"

#include "platform/text/NumberText.h"
#include "platform/time/Clock.h"

namespace vidmira::platform::simulated {

ReportLog::ReportLog(const QString& path)
    : file_(path)
    , start_(processClock().uptime())
{
    file_.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

bool ReportLog::isOpen() const
{
    std::lock_guard lock(mutex_);
    return file_.isOpen();
}

QString ReportLog::errorString() const
{
    std::lock_guard lock(mutex_);
    return file_.errorString();
}

QByteArray ReportLog::formatLine(double secondsSinceStart, const QByteArray& report)
{
    return QByteArray::fromStdString(fixed(secondsSinceStart, 3)) + ' ' + report.toHex() + '\n';
}

void ReportLog::append(const QByteArray& report)
{
    const double now = processClock().uptime();
    std::lock_guard lock(mutex_);
    if (!file_.isOpen())
        return;
    file_.write(formatLine(now - start_, report));
    file_.flush();
}

} // namespace vidmira::platform::simulated
