// These tests run the built vidmira-mcp as an MCP client would, against the fake
// application program, each in a temporary home folder.

#include "platform/paths/AutomationConnectionFile.h"
#include "tests/fakes/automation_server/FakeAutomationServer.h"
#include "tests/mcp/McpTestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vidmira::tests;

namespace {

const QString bridgeProgram = QStringLiteral(VIDMIRA_MCP_EXECUTABLE);
const QString fakeProgram = QStringLiteral(VIDMIRA_FAKE_SERVER_EXECUTABLE);

// The bare environment MCP clients give their servers, plus the sanitizers' settings.
QProcessEnvironment bareEnvironment(const std::string& home)
{
    QProcessEnvironment environment;
    environment.insert("HOME", QString::fromStdString(home));
    QProcessEnvironment inherited = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (inherited.contains(name))
            environment.insert(name, inherited.value(name));
    }
    return environment;
}

QByteArray callLine(int id, const QString& tool, const QJsonObject& arguments = {})
{
    return compact(QJsonObject{{"jsonrpc", "2.0"},
                               {"id", id},
                               {"method", "tools/call"},
                               {"params", QJsonObject{{"name", tool}, {"arguments", arguments}}}})
           + "\n";
}

// Starts the bridge with the descriptors given: each pair puts the first (one of ours) on the
// second (the bridge's); closed names standard descriptors the bridge starts without.
pid_t spawnBridge(const std::string& home, const std::vector<std::pair<int, int>>& descriptors,
                  const std::vector<int>& closed = {})
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (auto [ours, theirs] : descriptors)
        posix_spawn_file_actions_adddup2(&actions, ours, theirs);
    for (int fd : closed)
        posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<std::string> environment;
    for (const QString& entry : bareEnvironment(home).toStringList())
        environment.push_back(entry.toStdString());
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = bridgeProgram.toStdString();
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    int failed = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

void writeAllTo(int fd, const QByteArray& bytes)
{
    for (qsizetype sent = 0; sent < bytes.size();) {
        ssize_t count = ::write(fd, bytes.constData() + sent, static_cast<std::size_t>(bytes.size() - sent));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        sent += count;
    }
}

QString firstText(const QJsonObject& answer)
{
    return answer.value("result").toObject().value("content").toArray().at(0).toObject().value("text").toString();
}

class BridgeProcessTest : public ::testing::Test {
protected:
    TemporaryHome home;
    QProcess fake;
    QProcess bridge;

    void TearDown() override
    {
        for (QProcess* process : {&bridge, &fake}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
        }
    }

    void startFakeApplication()
    {
        fake.start(fakeProgram, {"--home", QString::fromStdString(home.path()), "--socket",
                                 QString::fromStdString(home.file("app.sock")), "--log",
                                 QString::fromStdString(home.file("requests.log"))});
        ASSERT_TRUE(fake.waitForReadyRead(30000));
        ASSERT_EQ(fake.readLine().trimmed(), "ready");
    }

    void startBridge(const QString& program = bridgeProgram)
    {
        bridge.setProcessEnvironment(bareEnvironment(home.path()));
        bridge.start(program, {});
        ASSERT_TRUE(bridge.waitForStarted());
    }

    QJsonObject readAnswer()
    {
        while (!bridge.canReadLine()) {
            if (!bridge.waitForReadyRead(30000))
                return {};
        }
        return parseObject(bridge.readLine());
    }

    // Closes the bridge's input and returns its remaining answers, keyed by id.
    std::map<int, QJsonObject> finish()
    {
        bridge.closeWriteChannel();
        EXPECT_TRUE(bridge.waitForFinished(60000));
        EXPECT_EQ(bridge.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(bridge.exitCode(), 0);
        EXPECT_EQ(bridge.readAllStandardError(), QByteArray());
        std::map<int, QJsonObject> answers;
        for (const QByteArray& line : bridge.readAllStandardOutput().split('\n')) {
            if (!line.isEmpty())
                answers[parseObject(line).value("id").toInt()] = parseObject(line);
        }
        return answers;
    }

    std::vector<QJsonObject> requestsSeen() const
    {
        QFile log(QString::fromStdString(home.file("requests.log")));
        std::vector<QJsonObject> requests;
        if (log.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : log.readAll().split('\n')) {
                if (!line.isEmpty())
                    requests.push_back(parseObject(line));
            }
        }
        return requests;
    }

    // A copy of the bridge in a folder of its own, beside a stub vidmira with the given body.
    QString bridgeBesideStub(const QByteArray& stubBody)
    {
        std::string folder = home.file("bin");
        ::mkdir(folder.c_str(), 0700);
        QString copy = QString::fromStdString(folder + "/vidmira-mcp");
        EXPECT_TRUE(QFile::copy(bridgeProgram, copy));
        QFile stub(QString::fromStdString(folder + "/vidmira"));
        EXPECT_TRUE(stub.open(QIODevice::WriteOnly));
        stub.write("#!/bin/sh\necho launched >> " + QByteArray::fromStdString(home.file("launches")) + "\n" + stubBody);
        stub.close();
        ::chmod(stub.fileName().toLocal8Bit().constData(), 0755);
        return copy;
    }

    int launchCount() const
    {
        QFile record(QString::fromStdString(home.file("launches")));
        return record.open(QIODevice::ReadOnly) ? static_cast<int>(record.readAll().count('\n')) : 0;
    }
};

} // namespace

TEST_F(BridgeProcessTest, ForwardsACallAndPassesTheApplicationsErrorOn)
{
    startFakeApplication();
    startBridge();
    bridge.write(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})" "\n");
    bridge.write(R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n");
    bridge.write(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})" "\n");
    bridge.write(callLine(3, "status"));
    bridge.write(callLine(4, "type_text", {{"text", ""}}));
    std::map<int, QJsonObject> answers = finish();

    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(answers[1].value("result").toObject().value("serverInfo").toObject().value("name"), "vidmira");
    EXPECT_EQ(answers[2].value("result").toObject().value("tools").toArray().size(), 24);
    QJsonObject status = answers[3].value("result").toObject();
    EXPECT_FALSE(status.contains("isError"));
    EXPECT_TRUE(firstText(answers[3]).contains("\"appVersion\": \"0.1.0\""));
    EXPECT_EQ(answers[4].value("result").toObject().value("isError"), true);
    EXPECT_EQ(firstText(answers[4]), "Missing string parameter: text.");

    // The two calls run side by side, so they may reach the application in either order.
    std::map<QString, QJsonObject> paramsByMethod;
    for (const QJsonObject& request : requestsSeen())
        paramsByMethod[request.value("method").toString()] = request.value("params").toObject();
    EXPECT_EQ(texts({paramsByMethod["status"], paramsByMethod["type_text"]}),
              texts({QJsonObject(), QJsonObject{{"text", ""}}}));
    EXPECT_EQ(paramsByMethod.size(), 2u);
}

TEST_F(BridgeProcessTest, AnswersParallelCallsAsTheyFinish)
{
    startFakeApplication();
    startBridge();
    // The fake holds wait_for_change until two other requests have been answered, and the
    // second is sent only once the first answer is out: the status call has to be answered
    // while the slow call still runs.
    bridge.write(callLine(1, "wait_for_change", {{"frame_id", "f"}, {"timeout", 20}}));
    bridge.write(callLine(2, "status"));
    EXPECT_EQ(readAnswer().value("id"), 2);
    bridge.write(callLine(3, "status"));
    std::map<int, QJsonObject> answers = finish();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(firstText(answers[3]).contains("\"appVersion\": \"0.1.0\""));
    QJsonArray content = answers[1].value("result").toObject().value("content").toArray();
    ASSERT_EQ(content.size(), 2);
    EXPECT_EQ(content.at(1).toObject().value("mimeType"), "image/png");
}

TEST_F(BridgeProcessTest, AtEndOfInputWaitsForTheRunningCall)
{
    startFakeApplication();
    startBridge();
    bridge.write(callLine(1, "wait_for_change", {{"frame_id", "f"}, {"timeout", 0.5}}));
    std::map<int, QJsonObject> answers = finish();
    ASSERT_EQ(answers.size(), 1u);
    QJsonArray content = answers[1].value("result").toObject().value("content").toArray();
    ASSERT_EQ(content.size(), 2);
    EXPECT_EQ(content.at(1).toObject().value("data").toString(), FakeApplication::pngBase64());
}

TEST_F(BridgeProcessTest, WithoutTheApplicationConcurrentCallsLaunchItOnceAndGiveUpAfterAboutFiveSeconds)
{
    startBridge(bridgeBesideStub(""));
    QElapsedTimer elapsed;
    elapsed.start();
    const int calls = 16; // as many as run at once
    for (int id = 1; id <= calls; ++id)
        bridge.write(callLine(id, "status"));
    std::map<int, QJsonObject> answers = finish();
    double seconds = static_cast<double>(elapsed.elapsed()) / 1000.0;

    ASSERT_EQ(answers.size(), static_cast<std::size_t>(calls));
    for (auto& [id, answer] : answers) {
        EXPECT_EQ(answer.value("result").toObject().value("isError"), true);
        EXPECT_EQ(firstText(answer), "Vidmira is not available. Open the direct-download app and confirm Automation "
                                     "access in Settings. Vidmira automation connection information was not found.");
    }
    EXPECT_GE(seconds, 5.2);
    EXPECT_LT(seconds, 15.0);
    EXPECT_EQ(launchCount(), 1);
}

TEST_F(BridgeProcessTest, OtherMessagesAreAnsweredAtOnceWhileEveryCallIsBusy)
{
    startFakeApplication();
    startBridge();
    // The fake holds each wait_for_change for its timeout: sixteen fill every call slot,
    // the seventeenth waits for one.
    for (int id = 1; id <= 17; ++id)
        bridge.write(callLine(id, "wait_for_change", {{"frame_id", "f"}, {"timeout", 120}}));
    bridge.write(R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n");
    bridge.write(R"({"jsonrpc":"2.0","id":100,"method":"ping"})" "\n");
    bridge.write(R"({"jsonrpc":"2.0","id":101,"method":"initialize","params":{}})" "\n");
    bridge.write(R"({"jsonrpc":"2.0","id":102,"method":"tools/list"})" "\n");
    std::vector<int> ids;
    for (int i = 0; i < 3; ++i)
        ids.push_back(readAnswer().value("id").toInt());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{100, 101, 102}));
}

TEST_F(BridgeProcessTest, StandardDescriptorsLeftClosedAreOpenedOnTheNullDevice)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    FakeAutomationServer server(home.file("app.sock"), [released](const QByteArray&) {
        released.wait();
        return QByteArray(R"({"result":{"ok":true}})");
    });
    FakeAutomationServer::writeConnectionFile(vidmira::platform::automationConnectionFile(home.path()),
                                              server.socketPath(), "secret", ::getpid());
    int input[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    pid_t pid = spawnBridge(home.path(), {{input[0], STDIN_FILENO}}, {STDOUT_FILENO, STDERR_FILENO});
    ASSERT_GT(pid, 0);
    ::close(input[0]);
    writeAllTo(input[1], callLine(1, "status"));
    // While the call's socket is open, it must not be standing in for standard output.
    server.waitForRequests(1);
    std::vector<std::string> targets;
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
        char target[256] = {};
        ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
        targets.emplace_back(target, length > 0 ? static_cast<std::size_t>(length) : 0);
    }
    release.set_value();
    ::close(input[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(targets, (std::vector<std::string>{"/dev/null", "/dev/null"}));
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(BridgeProcessTest, BlankLinesOfAnyLengthAreReadAndSkipped)
{
    int input[2];
    int output[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    pid_t pid = spawnBridge(home.path(), {{input[0], STDIN_FILENO}, {output[1], STDOUT_FILENO}});
    ASSERT_GT(pid, 0);
    ::close(input[0]);
    ::close(output[1]);

    // Blank lines are read and skipped; the ping after them shows they have all been read.
    const qsizetype total = 128 * 1024 * 1024;
    auto pingAfter = [&](const QByteArray& blank, int id) {
        std::thread writer([&] {
            for (qsizetype sent = 0; sent < total; sent += blank.size())
                writeAllTo(input[1], blank);
            writeAllTo(input[1], R"(
{"jsonrpc":"2.0","id":)" + QByteArray::number(id) + R"(,"method":"ping"})" "\n");
        });
        char chunk[4096];
        QByteArray answer;
        while (!answer.contains('\n')) {
            ssize_t count = ::read(output[0], chunk, sizeof chunk);
            if (count <= 0)
                break;
            answer.append(chunk, static_cast<qsizetype>(count));
        }
        writer.join();
        EXPECT_EQ(parseObject(answer).value("id").toInt(), id);
    };
    QByteArray spaces(1024 * 1024, ' ');
    QByteArray shortLines = QByteArray(65535, ' ') + '\n';
    pingAfter(shortLines, 1);
    // One line of 128 MiB, held whole until its line feed arrives.
    pingAfter(spaces, 2);
    ::close(input[1]);
    ::close(output[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(BridgeProcessTest, PassesOverAStaleFileAndFindsTheLaunchedApplication)
{
    std::string connectionFile = vidmira::platform::automationConnectionFile(home.path());
    FakeAutomationServer::writeConnectionFile(connectionFile, home.file("gone.sock"), "old", 2147483647);
    QByteArray startApplication = "exec " + fakeProgram.toUtf8() + " --until-killed --home "
                                  + QByteArray::fromStdString(home.path()) + " --socket "
                                  + QByteArray::fromStdString(home.file("app.sock")) + "\n";
    startBridge(bridgeBesideStub(startApplication));
    bridge.write(callLine(1, "status"));
    QJsonObject answer = readAnswer();
    EXPECT_FALSE(answer.value("result").toObject().contains("isError")) << firstText(answer).toStdString();
    EXPECT_TRUE(firstText(answer).contains("appVersion"));
    EXPECT_EQ(launchCount(), 1);
    finish();

    QFile written(QString::fromStdString(connectionFile));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    qint64 pid = parseObject(written.readAll()).value("pid").toInteger();
    ASSERT_GT(pid, 0);
    ::kill(static_cast<pid_t>(pid), SIGTERM);
}

TEST_F(BridgeProcessTest, WaitsForRoomOnANonBlockingOutputInsteadOfTearingLines)
{
    int input[2];
    int output[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    ASSERT_EQ(::fcntl(output[1], F_SETFL, ::fcntl(output[1], F_GETFL) | O_NONBLOCK), 0);
    ::fcntl(output[1], F_SETPIPE_SZ, 4096); // smaller than one tools/list answer
    int capacity = ::fcntl(output[1], F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);

    pid_t pid = spawnBridge(home.path(), {{input[0], STDIN_FILENO}, {output[1], STDOUT_FILENO}});
    ASSERT_GT(pid, 0);
    ::close(input[0]);
    ::close(output[1]);

    const int requests = 8; // together well beyond any pipe's default capacity
    QByteArray lines;
    for (int id = 1; id <= requests; ++id)
        lines += R"({"jsonrpc":"2.0","id":)" + QByteArray::number(id) + R"(,"method":"tools/list"})" "\n";
    ASSERT_EQ(::write(input[1], lines.constData(), static_cast<std::size_t>(lines.size())), lines.size());
    ::close(input[1]);

    // Read nothing until the bridge has filled the pipe, so that its next write finds no room.
    int queued = 0;
    int status = 0;
    pid_t ended = 0;
    while (ended == 0 && ::ioctl(output[0], FIONREAD, &queued) == 0 && queued < capacity) {
        ended = ::waitpid(pid, &status, WNOHANG);
        std::this_thread::yield();
    }
    QByteArray received;
    char chunk[65536];
    for (ssize_t count; (count = ::read(output[0], chunk, sizeof chunk)) != 0;) {
        if (count > 0)
            received.append(chunk, static_cast<qsizetype>(count));
        else if (errno != EINTR)
            break;
    }
    ::close(output[0]);
    if (ended == 0) {
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::vector<int> ids;
    for (const QByteArray& line : received.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonObject answer = parseObject(line);
        EXPECT_EQ(answer.value("result").toObject().value("tools").toArray().size(), 24) << line.left(80).toStdString();
        ids.push_back(answer.value("id").toInt());
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}
