#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>

namespace vidmira::tests {

// A session bus daemon of the test's own, so that what a test offers or calls there never
// meets another test's test bed on the suite's bus. Ends with the object.
class OwnSessionBus {
public:
    OwnSessionBus()
    {
        daemon_.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--nopidfile", "--print-address=1"});
        if (!daemon_.waitForStarted(10000))
            return;
        QByteArray line;
        const QDeadlineTimer deadline(10000);
        while (!line.contains('\n') && !deadline.hasExpired()
               && daemon_.waitForReadyRead(int(deadline.remainingTime())))
            line += daemon_.readAllStandardOutput();
        address_ = QString::fromUtf8(line).trimmed();
    }
    ~OwnSessionBus()
    {
        daemon_.terminate();
        if (!daemon_.waitForFinished(10000)) {
            daemon_.kill();
            daemon_.waitForFinished(5000);
        }
    }
    OwnSessionBus(const OwnSessionBus&) = delete;
    OwnSessionBus& operator=(const OwnSessionBus&) = delete;

    // Empty when the daemon did not start; then errors() says why.
    const QString& address() const { return address_; }
    QString errors() { return QString::fromUtf8(daemon_.readAllStandardError()); }

private:
    QProcess daemon_;
    QString address_;
};

} // namespace vidmira::tests
