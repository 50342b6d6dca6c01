#pragma once

#include "tests/automation/ServerTestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>

namespace vidmira::tests {

// Real time, for another process: polls until done, giving up after seconds.
inline bool waitForProcessWork(const std::function<bool()>& done, int seconds)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        QCoreApplication::processEvents();
        QProcess().waitForFinished(20); // a short real-time pause while the application works
    }
    return true;
}

// The test bed as its own process on the suite's X server, with folders of its own, reached
// as local clients reach the application: through the connection file and the socket.
class TestbedProcess {
public:
    ~TestbedProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // Starts it on the scenario and waits until its server answers.
    void start(const QByteArray& scenario)
    {
        const QString path = folders.root.path() + QStringLiteral("/scenario.json");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(scenario);
        file.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", QString::fromStdString(folders.home));
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(folders.runtime));
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString(folders.home + "/.config"));
        // The application sets its recognition threads itself; a limit of the suite's must not
        // stand in for that.
        environment.remove("OMP_THREAD_LIMIT");
        if (adjustEnvironment)
            adjustEnvironment(environment);
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(keepErrors ? QProcess::ForwardedOutputChannel : QProcess::ForwardedErrorChannel);
        if (program.isEmpty())
            process.start(VIDMIRA_TESTBED_PATH, {"--scenario", path});
        else
            process.start(program, {});
        ASSERT_TRUE(process.waitForStarted(10000));
        ASSERT_TRUE(waitForProcessWork([&] { return connectionFile().value("pid").toInteger() == process.processId(); },
                                       60))
            << "no connection file of the test bed";
        ASSERT_FALSE(call("status").contains("error"));
    }

    // One request; the reply's result, or {"error": message}.
    QJsonObject call(const QByteArray& method, const QJsonObject& params = {})
    {
        const QJsonObject file = connectionFile();
        QJsonObject request{{"id", "t"}, {"token", file.value("token")}, {"method", QString::fromUtf8(method)}};
        if (!params.isEmpty())
            request.insert("params", params);
        SocketClient client(file.value("socket_path").toString().toStdString());
        const QJsonObject reply = client.request(QJsonDocument(request).toJson(QJsonDocument::Compact));
        if (reply.contains("error"))
            return {{"error", reply.value("error").toObject().value("message")}};
        return reply.value("result").toObject();
    }

    void terminate()
    {
        ::kill(pid_t(process.processId()), SIGTERM);
        ASSERT_TRUE(process.waitForFinished(15000)) << "no exit within 15 s of SIGTERM";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
    }

    // What the test bed wrote to standard error so far (its console log and any sanitizer
    // report); only with keepErrors.
    QString errors()
    {
        errors_ += QString::fromUtf8(process.readAllStandardError());
        return errors_;
    }
    bool waitForLogLine(const QString& text, int seconds = 30)
    {
        return waitForProcessWork([&] { return errors().contains(text); }, seconds);
    }
    // The sanitizers' reports (AddressSanitizer, LeakSanitizer, UndefinedBehaviorSanitizer)
    // in what the test bed wrote; empty when there are none.
    QString sanitizerReport()
    {
        const QString all = errors();
        for (const QString& mark : {QStringLiteral("Sanitizer"), QStringLiteral("runtime error:")}) {
            if (const auto at = all.indexOf(mark); at >= 0)
                return all.mid(std::max<qsizetype>(0, at - 200), 4000);
        }
        return {};
    }

    QJsonObject connectionFile() const
    {
        QFile file(QString::fromStdString(folders.connectionFile()));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    ServerFolders folders;
    QProcess process;
    // Set before start(): what the test bed's environment has different from the suite's.
    std::function<void(QProcessEnvironment&)> adjustEnvironment;
    // Set before start(): standard error is kept for errors() instead of passed on.
    bool keepErrors = false;
    // Set before start(): another build of the application to run in the test bed's place,
    // on this machine's own devices; it is given no scenario.
    QString program;

private:
    QString errors_;
};

} // namespace vidmira::tests
