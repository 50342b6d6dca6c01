// Text recognition in the whole application, as a user meets it: the test bed shows a 4K
// screen full of text and is reached through the socket.
#include "tests/automation/TestbedProcess.h"
#include "tests/support/TextPicture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>

using vidmira::tests::SocketClient;
using vidmira::tests::TestbedProcess;
using vidmira::tests::waitForProcessWork;

namespace {

QByteArray scenarioOf(const QJsonObject& frames)
{
    const QJsonObject device{
        {"uniqueID", "sim-4k"}, {"localizedName", "4K Capture"}, {"manufacturer", "Test"}, {"modelID", "1234:5678"},
        {"formats", QJsonArray{QJsonObject{{"width", 3840}, {"height", 2160}, {"fourcc", "YUYV"}, {"rates", QJsonArray{2}}}}},
        {"frames", frames}};
    return QJsonDocument(QJsonObject{{"devices", QJsonArray{device}}}).toJson();
}

// The test bed's own text screen at 4K: as many lines of its large type as it holds.
QByteArray textScreenScenario(const QString&)
{
    QJsonArray lines;
    for (int row = 0; row < 15; ++row)
        lines.append(QStringLiteral("Row %1: builds, queues and disks are all green today").arg(row + 1, 2, 10, QLatin1Char('0')));
    return scenarioOf({{"text", lines}});
}

// A terminal filling a 4K screen with small type: the engine's page layout alone, which
// it cannot be asked to stop, takes seconds.
QByteArray denseTerminalScenario(const QString& folder)
{
    QStringList lines;
    for (int row = 0; row < 56; ++row)
        lines.append(QStringLiteral("%1  build step %2 of 56: compiling module_%3.cpp into objects/module_%3.o, "
                                    "warnings 0, errors 0, elapsed %4.%5 s, queue depth %6, disk 71%% free")
                         .arg(row + 1, 2, 10, QLatin1Char('0'))
                         .arg(row + 1)
                         .arg(row * 7 + 3)
                         .arg(row % 9)
                         .arg(row * 13 % 100, 2, 10, QLatin1Char('0'))
                         .arg(row % 5));
    const auto picture = vidmira::testing::drawTextPicture(lines, QStringLiteral("DejaVu Sans Mono"), 26, {3840, 2160},
                                                           {40, 40}, 37);
    EXPECT_TRUE(picture.image.save(folder + QStringLiteral("/terminal.png")));
    return scenarioOf({{"image", "terminal.png"}});
}

// The names of the process's threads, one entry per thread.
QStringList threadNames(qint64 pid)
{
    QStringList names;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + u'/' + task + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly))
            names.append(QString::fromUtf8(comm.readAll()).trimmed());
    }
    return names;
}

// The processor time (seconds) the process's threads of that name have used so far.
double threadSeconds(qint64 pid, const QString& name)
{
    double seconds = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + u'/' + task + QStringLiteral("/comm"));
        if (!comm.open(QIODevice::ReadOnly) || QString::fromUtf8(comm.readAll()).trimmed() != name)
            continue;
        QFile stat(tasks + u'/' + task + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // After the name in brackets: state is field 3, utime and stime fields 14 and 15.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            seconds += double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
    }
    return seconds;
}

} // namespace

TEST(RecognitionProcessTest, TheEngineReadsAScreenOnTheRecognitionThreadAlone)
{
    // Threads the engine started would carry the name of the thread that started them.
    TestbedProcess app;
    ASSERT_NO_FATAL_FAILURE(app.start(textScreenScenario({})));
    const QJsonObject result = app.call("recognize_text");
    EXPECT_TRUE(result.value("text").toString().contains("queues")) << QJsonDocument(result).toJson().toStdString();
    EXPECT_EQ(threadNames(app.process.processId()).count(QStringLiteral("TextRecognition")), 1);
    ASSERT_NO_FATAL_FAILURE(app.terminate());
}

TEST(RecognitionProcessTest, SigtermDuringARecognitionOfA4KScreenEndsTheApplicationPromptly)
{
    struct Case {
        const char* what;
        QByteArray (*scenario)(const QString& folder);
        // Processor time of the recognition thread before the signal: the screen's layout is
        // under way then (the warm-up is over before the first case starts its clock).
        double workedSeconds;
        // The quit: the engine stops at its next word; a layout that outlasts the termination's
        // five-second wait for recognition is not waited for further.
        qint64 withinMilliseconds;
    };
    const Case cases[] = {
        {"the test bed's text screen", textScreenScenario, 0.3, 5000},
        {"a dense terminal", denseTerminalScenario, 2.0, 8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestbedProcess app;
        ASSERT_NO_FATAL_FAILURE(app.start(c.scenario(app.folders.root.path())));
        const qint64 pid = app.process.processId();
        // The warm-up is over once the thread has used no processor time for half a second.
        double before = -1;
        int still = 0;
        ASSERT_TRUE(waitForProcessWork(
            [&] {
                const double now = threadSeconds(pid, QStringLiteral("TextRecognition"));
                still = now == before ? still + 1 : 0;
                before = now;
                return still >= 25;
            },
            60));
        const QJsonObject file = app.connectionFile();
        SocketClient client(file.value("socket_path").toString().toStdString());
        client.send(QJsonDocument(QJsonObject{{"id", "r"}, {"token", file.value("token")}, {"method", "recognize_text"}})
                        .toJson(QJsonDocument::Compact)
                    + '\n');
        ASSERT_TRUE(waitForProcessWork(
            [&] { return threadSeconds(pid, QStringLiteral("TextRecognition")) > before + c.workedSeconds; }, 60));
        QElapsedTimer quitting;
        quitting.start();
        ::kill(pid_t(pid), SIGTERM);
        ASSERT_TRUE(app.process.waitForFinished(30000)) << "no exit within 30 s of SIGTERM";
        EXPECT_LT(quitting.elapsed(), c.withinMilliseconds);
        EXPECT_EQ(app.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.process.exitCode(), 0);
    }
}
