#pragma once

#include "tests/automation/ServerTestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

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
        // The recogniser's engine spreads each page over OpenMP threads, which crawl when the
        // machine is busy with a parallel build: one thread reads a page in seconds.
        environment.insert("OMP_THREAD_LIMIT", "1");
        for (auto variable = extraEnvironment.cbegin(); variable != extraEnvironment.cend(); ++variable)
            environment.insert(variable.key(), variable.value());
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(VIDMIRA_TESTBED_PATH, {"--scenario", path});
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

    QJsonObject connectionFile() const
    {
        QFile file(QString::fromStdString(folders.connectionFile()));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    ServerFolders folders;
    // Set before start: variables the test bed gets beside its folders (TMPDIR, ...).
    QMap<QString, QString> extraEnvironment;
    QProcess process;
};

} // namespace vidmira::tests
