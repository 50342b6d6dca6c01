#pragma once

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

namespace vidmira::tests {

// A session bus daemon of the test's own, so that what the test offers on it reaches no other
// test and nothing of the user's. Ends with the object.
class OwnBusDaemon {
public:
    // Starts the daemon and waits, at most 10 s, for its address.
    void start()
    {
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                       QStringLiteral("--print-address=1")});
        ASSERT_TRUE(daemon_.waitForStarted(10000));
        QByteArray line;
        const QDeadlineTimer deadline(10000);
        while (!line.contains('\n') && !deadline.hasExpired()
               && daemon_.waitForReadyRead(int(deadline.remainingTime())))
            line += daemon_.readAllStandardOutput();
        address_ = QString::fromUtf8(line).trimmed();
        ASSERT_FALSE(address_.isEmpty()) << daemon_.readAllStandardError().toStdString();
    }

    ~OwnBusDaemon()
    {
        for (const QString& name : std::as_const(connections_))
            QDBusConnection::disconnectFromBus(name);
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.terminate();
            if (!daemon_.waitForFinished(10000))
                daemon_.kill();
            daemon_.waitForFinished(5000);
        }
    }

    const QString& address() const { return address_; }

    // For a child process's environment (a test bed's adjustEnvironment): the session bus it
    // finds is this one.
    std::function<void(QProcessEnvironment&)> namedInEnvironment() const
    {
        return [address = address_](QProcessEnvironment& environment) {
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        };
    }

    // A connection of this process to the bus, under a name of its own.
    QDBusConnection connect(const QString& name)
    {
        connections_.append(name);
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    QProcess daemon_;
    QString address_;
    QStringList connections_;
};

} // namespace vidmira::tests
