#include "mcp/BridgeError.h"
#include "mcp/ConnectionInfo.h"
#include "mcp/VidmiraIPCClient.h"
#include "platform/ipc/UnixSocketConnect.h"
#include "platform/ipc/UnixSocketListen.h"
#include "platform/paths/AutomationConnectionFile.h"
#include "platform/time/VirtualClock.h"
#include "tests/fakes/automation_server/FakeAutomationServer.h"
#include "tests/mcp/McpTestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using vidmira::mcp::BridgeError;
using vidmira::mcp::ConnectionInfo;
using vidmira::mcp::readConnectionInfo;
using vidmira::mcp::VidmiraIPCClient;
using vidmira::platform::VirtualClock;
using namespace vidmira::tests;

namespace {

const std::string unavailable =
    "Vidmira is not available. Open the direct-download app and confirm Automation access in Settings. ";

// Runs body on its own thread while moving the virtual clock whenever that thread waits
// on it, and returns what body returned (or rethrows what it threw).
template <typename Body>
auto inVirtualTime(VirtualClock& clock, Body body)
{
    auto outcome = std::async(std::launch::async, body);
    while (outcome.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        if (clock.pendingTimers() > 0)
            clock.advance(VidmiraIPCClient::retryPauseSeconds);
        else
            std::this_thread::yield();
    }
    return outcome.get();
}

// A JSON text filled up with spaces to size bytes.
QByteArray padded(QByteArray json, qsizetype size)
{
    return json + QByteArray(size - json.size(), ' ');
}

std::string failureText(const std::function<void()>& body)
{
    try {
        body();
    } catch (const BridgeError& error) {
        return error.text().toStdString();
    }
    return "no failure";
}

} // namespace

TEST(ConnectionInfoFile, CandidatesAreTheSandboxedFileThenThePlainOne)
{
    VidmiraIPCClient client({"/home/u", "app.example.Id", {}});
    EXPECT_EQ(client.connectionInfoPaths(),
              (std::vector<std::string>{"/home/u/.var/app/app.example.Id/data/Vidmira/Automation/connection.json",
                                        "/home/u/.local/share/Vidmira/Automation/connection.json"}));
}

TEST(ConnectionInfoFile, UsesOnlyWellFormedFilesOfLiveProcesses)
{
    TemporaryHome home;
    struct Case {
        const char* name;
        QByteArray content;
        mode_t mode;
        bool usable;
    };
    QByteArray own = QByteArray::number(::getpid());
    const std::vector<Case> cases = {
        {"without pid", R"({"socket_path":"/s","token":"t"})", 0600, true},
        {"own pid", R"({"socket_path":"/s","token":"t","pid":)" + own + "}", 0600, true},
        {"pid of init", R"({"socket_path":"/s","token":"t","pid":1})", 0600, true},
        {"pid as text", R"({"socket_path":"/s","token":"t","pid":"0"})", 0600, true},
        {"whole pid written with a fraction part", R"({"socket_path":"/s","token":"t","pid":1.0})", 0600, true},
        {"fractional pid", R"({"socket_path":"/s","token":"t","pid":1.5})", 0600, false},
        {"exactly 64 KiB", padded(R"({"socket_path":"/s","token":"t"})", 65536), 0600, true},
        {"one byte over 64 KiB", padded(R"({"socket_path":"/s","token":"t"})", 65537), 0600, false},
        {"zero pid", R"({"socket_path":"/s","token":"t","pid":0})", 0600, false},
        {"negative pid", R"({"socket_path":"/s","token":"t","pid":-4})", 0600, false},
        {"fraction below one", R"({"socket_path":"/s","token":"t","pid":0.5})", 0600, false},
        {"gone process", R"({"socket_path":"/s","token":"t","pid":2147483647})", 0600, false},
        {"beyond 32 bits", R"({"socket_path":"/s","token":"t","pid":2147483648})", 0600, false},
        {"huge pid", R"({"socket_path":"/s","token":"t","pid":1e300})", 0600, false},
        {"token not a string", R"({"socket_path":"/s","token":5})", 0600, false},
        {"no socket path", R"({"token":"t"})", 0600, false},
        {"not JSON", "socket_path=/s", 0600, false},
        {"an array", R"([{"socket_path":"/s","token":"t"}])", 0600, false},
        {"readable by all", R"({"socket_path":"/s","token":"t"})", 0644, true},
        {"group may write", R"({"socket_path":"/s","token":"t"})", 0620, false},
        {"others may write", R"({"socket_path":"/s","token":"t"})", 0602, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = home.file("connection.json");
        writeFile(path, c.content, c.mode);
        std::optional<ConnectionInfo> info = readConnectionInfo(path);
        EXPECT_EQ(info.has_value(), c.usable);
        if (info) {
            EXPECT_EQ(info->socketPath, "/s");
            EXPECT_EQ(info->token, "t");
        }
    }
    EXPECT_FALSE(readConnectionInfo(home.file("missing.json")));
    EXPECT_FALSE(readConnectionInfo(home.path()));
}

TEST(ConnectionInfoFile, RefusesAFileOwnedByAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file away";
    TemporaryHome home;
    std::string path = home.file("connection.json");
    writeFile(path, R"({"socket_path":"/s","token":"t"})");
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(readConnectionInfo(path));
}

class ClientWithApplication : public ::testing::Test {
protected:
    TemporaryHome home;
    VirtualClock clock;
    vidmira::platform::ScopedClock scopedClock{clock};
    std::atomic<int> launches{0};
    std::function<QByteArray(const QByteArray&)> reply = [](const QByteArray&) {
        return QByteArray(R"({"id":null,"result":{"ok":true}})");
    };
    std::unique_ptr<FakeAutomationServer> server;

    std::string sandboxedFile() const
    {
        return vidmira::platform::sandboxedAutomationConnectionFile(home.path(), "app.vidmira.Test");
    }
    std::string plainFile() const { return vidmira::platform::automationConnectionFile(home.path()); }

    void startServer(const std::string& connectionFile, long long pid)
    {
        server = std::make_unique<FakeAutomationServer>(home.file("app.sock"),
                                                        [this](const QByteArray& line) { return reply(line); });
        FakeAutomationServer::writeConnectionFile(connectionFile, server->socketPath(), "secret", pid);
    }

    VidmiraIPCClient client(qsizetype replyLimit = 256 * 1024 * 1024)
    {
        return VidmiraIPCClient({home.path(), "app.vidmira.Test", [this] { ++launches; }, replyLimit});
    }

    QJsonValue call(const QString& method, const QJsonObject& params = {})
    {
        VidmiraIPCClient bridge = client();
        return inVirtualTime(clock, [&] { return bridge.call(method, params); });
    }
};

TEST_F(ClientWithApplication, SendsOneRequestLineWithAFreshIdAndTheFilesToken)
{
    startServer(plainFile(), ::getpid());
    QJsonObject params{{"text", "hi"}, {"n", QJsonArray{1, 2}}};
    EXPECT_EQ(call("type_text", params), QJsonValue(QJsonObject{{"ok", true}}));
    call("type_text", params);

    std::vector<QByteArray> requests = server->requests();
    ASSERT_EQ(requests.size(), 2u);
    QJsonObject first = parseObject(requests[0]);
    EXPECT_EQ(first.keys(), (QStringList{"id", "method", "params", "token"}));
    EXPECT_EQ(first.value("token").toString(), "secret");
    EXPECT_EQ(first.value("method").toString(), "type_text");
    EXPECT_EQ(first.value("params").toObject(), params);
    QRegularExpression uuid("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    EXPECT_TRUE(uuid.match(first.value("id").toString()).hasMatch());
    EXPECT_NE(first.value("id"), parseObject(requests[1]).value("id"));
    EXPECT_FALSE(requests[0].contains('\n'));
    EXPECT_EQ(launches, 0);
}

TEST_F(ClientWithApplication, TurnsEachReplyIntoAResultOrItsTextWithoutRetrying)
{
    struct Case {
        const char* name;
        QByteArray reply;
        QJsonValue result; // undefined: a failure with text
        std::string text;
    };
    QByteArray big(100000, 'x');
    const std::vector<Case> cases = {
        {"null result", R"({"id":null,"result":null})", QJsonValue::Null, {}},
        {"error that is a string", R"({"error":"odd","result":5})", 5, {}},
        {"long reply", R"({"result":")" + big + R"("})", QString::fromLatin1(big), {}},
        {"bytes after the line feed", "{\"result\":1}\n{\"result\":2}", 1, {}},
        {"error without message", R"({"error":{"code":-32000}})", QJsonValue::Undefined, "Vidmira automation failed."},
        {"error message", R"({"id":"A","error":{"code":-32000,"message":"Authentication failed."}})",
         QJsonValue::Undefined, "Authentication failed."},
        {"not an object", "[1]", QJsonValue::Undefined, "Vidmira returned a non-object response."},
        {"no result", R"({"id":"A"})", QJsonValue::Undefined, "Vidmira response did not contain a result."},
        {"not JSON", "{oops", QJsonValue::Undefined, "unterminated object"},
        {"closed before replying", "", QJsonValue::Undefined, "Vidmira closed the IPC connection before responding."},
    };
    startServer(plainFile(), ::getpid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t before = server->requests().size();
        reply = [&](const QByteArray&) { return c.reply; };
        if (c.result.isUndefined())
            EXPECT_EQ(failureText([&] { call("status"); }), c.text);
        else
            EXPECT_EQ(call("status"), c.result);
        EXPECT_EQ(server->requests().size(), before + 1);
    }
    EXPECT_EQ(launches, 0);
}

TEST_F(ClientWithApplication, CapsTheReplyLine)
{
    startServer(plainFile(), ::getpid());
    reply = [](const QByteArray&) { return QByteArray(R"({"result":")") + QByteArray(5000, 'y') + R"("})"; };
    VidmiraIPCClient bridge = client(4096);
    EXPECT_EQ(failureText([&] { inVirtualTime(clock, [&] { return bridge.call("status", {}); }); }),
              "Vidmira's reply is longer than 4096 bytes.");
}

TEST_F(ClientWithApplication, GivesUpOnASilentApplicationAfterTheReplyTimeLimit)
{
    startServer(plainFile(), ::getpid());
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    reply = [released](const QByteArray&) {
        released.wait();
        return QByteArray();
    };
    VidmiraIPCClient bridge = client();
    auto outcome = std::async(std::launch::async, [&] { return failureText([&] { bridge.call("status", {}); }); });
    server->waitForRequests(1);
    clock.advance(VidmiraIPCClient::replySeconds + 1);
    EXPECT_EQ(outcome.get(), "Vidmira did not respond in time.");
    release.set_value();
    EXPECT_EQ(launches, 0);
}

TEST_F(ClientWithApplication, AListenerThatNeverAcceptsEndsTheCallWithinSixteenSeconds)
{
    std::string path = home.file("full.sock");
    vidmira::platform::FileDescriptor listener = vidmira::platform::ipc::listenOnUnixSocket(path, 0);
    // The backlog is full now.
    vidmira::platform::FileDescriptor filler = vidmira::platform::ipc::connectUnixSocket(path, clock.uptime() + 1);
    FakeAutomationServer::writeConnectionFile(plainFile(), path, "secret", -1);

    double start = clock.uptime();
    EXPECT_EQ(failureText([&] { call("status"); }),
              unavailable + "Could not connect to Vidmira: Connection timed out.");
    // The pauses between attempts and one connect limit, then the pause after the last attempt.
    EXPECT_GE(clock.uptime() - start, VidmiraIPCClient::attemptBudgetSeconds);
    EXPECT_LE(clock.uptime() - start, 16.0);
    EXPECT_EQ(launches, 1);
}

TEST_F(ClientWithApplication, AListenerThatNeverReadsGetsNoMoreAttemptsOnceTheBudgetIsSpent)
{
    std::string path = home.file("deaf.sock");
    vidmira::platform::FileDescriptor listener = vidmira::platform::ipc::listenOnUnixSocket(path, 64);
    FakeAutomationServer::writeConnectionFile(plainFile(), path, "secret", -1);
    // Far beyond a socket's buffer, so the write blocks.
    QJsonObject params{{"text", QString(8 * 1024 * 1024, QLatin1Char('x'))}};

    VidmiraIPCClient bridge = client();
    auto outcome = std::async(std::launch::async, [&] { return failureText([&] { bridge.call("type_text", params); }); });
    // A blocked write waits on its descriptor, which no timer shows, so time moves on its own too.
    while (outcome.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        clock.advance(clock.pendingTimers() > 0 ? VidmiraIPCClient::retryPauseSeconds : 1.0);
        std::this_thread::yield();
    }
    EXPECT_EQ(outcome.get(), unavailable + "IPC write failed: Connection timed out.");
    // One attempt spends the write limit, the next the rest of the budget; none follows.
    ASSERT_EQ(::fcntl(listener.get(), F_SETFL, O_NONBLOCK), 0);
    int attempts = 0;
    while (vidmira::platform::ipc::acceptConnection(listener.get()).valid())
        ++attempts;
    EXPECT_GE(attempts, 1);
    EXPECT_LE(attempts, 2);
}

TEST_F(ClientWithApplication, PrefersTheSandboxedFileAndSkipsOnesOfGoneProcesses)
{
    startServer(plainFile(), ::getpid());
    EXPECT_EQ(call("status"), QJsonValue(QJsonObject{{"ok", true}}));

    EXPECT_EQ(parseObject(server->requests().back()).value("token").toString(), "secret");

    FakeAutomationServer::writeConnectionFile(sandboxedFile(), "/nonexistent.sock", "other", 2147483647);
    EXPECT_EQ(call("status"), QJsonValue(QJsonObject{{"ok", true}}));
    EXPECT_EQ(parseObject(server->requests().back()).value("token").toString(), "secret");

    FakeAutomationServer::writeConnectionFile(sandboxedFile(), server->socketPath(), "sandboxed", ::getpid());
    call("status");
    EXPECT_EQ(parseObject(server->requests().back()).value("token").toString(), "sandboxed");
    EXPECT_EQ(launches, 0);
}

TEST_F(ClientWithApplication, KeepsToTheFirstUsableFileWhenItsSocketRefuses)
{
    startServer(plainFile(), ::getpid());
    FakeAutomationServer::writeConnectionFile(sandboxedFile(), home.file("refusing.sock"), "other", -1);
    int refusing = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = home.file("refusing.sock");
    std::memcpy(address.sun_path, path.data(), path.size());
    ASSERT_EQ(::bind(refusing, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(refusing); // a socket file without a listener

    double start = clock.uptime();
    EXPECT_EQ(failureText([&] { call("status"); }), unavailable + "Could not connect to Vidmira: Connection refused.");
    EXPECT_TRUE(server->requests().empty());
    EXPECT_EQ(launches, 1);
    EXPECT_NEAR(clock.uptime() - start, VidmiraIPCClient::attempts * VidmiraIPCClient::retryPauseSeconds, 1e-6);
}

TEST_F(ClientWithApplication, ConcurrentCallsLaunchTheApplicationOnce)
{
    VidmiraIPCClient bridge = client();
    const int count = 20;
    std::atomic<int> running{count};
    std::vector<std::future<std::string>> calls;
    for (int i = 0; i < count; ++i)
        calls.push_back(std::async(std::launch::async, [&] {
            std::string text = failureText([&] { bridge.call("status", {}); });
            --running;
            return text;
        }));
    // Time moves only while every running call sleeps between attempts, so all of them
    // overlap from their first attempt on.
    while (running > 0) {
        if (static_cast<int>(clock.pendingTimers()) >= running)
            clock.advance(VidmiraIPCClient::retryPauseSeconds);
        else
            std::this_thread::yield();
    }
    for (std::future<std::string>& outcome : calls)
        EXPECT_EQ(outcome.get(), unavailable + "Vidmira automation connection information was not found.");
    EXPECT_EQ(launches, 1);

    // Once those calls have ended, a new one may launch again.
    EXPECT_EQ(failureText([&] { call("status"); }),
              unavailable + "Vidmira automation connection information was not found.");
    EXPECT_EQ(launches, 2);
}

TEST_F(ClientWithApplication, ASocketPathMustBeAbsolute)
{
    startServer(plainFile(), ::getpid());
    // The socket is there relative to the working folder, but the application never writes such a path.
    char* before = ::getcwd(nullptr, 0);
    ASSERT_EQ(::chdir(home.path().c_str()), 0);
    FakeAutomationServer::writeConnectionFile(plainFile(), "app.sock", "secret", -1);
    std::string text = failureText([&] { call("status"); });
    ASSERT_EQ(::chdir(before), 0);
    std::free(before);
    EXPECT_EQ(text, unavailable + "Could not connect to Vidmira: No such file or directory.");
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(ClientWithApplication, WithoutAConnectionFileLaunchesOnceAndGivesUpAfterAboutFiveSeconds)
{
    double start = clock.uptime();
    EXPECT_EQ(failureText([&] { call("status"); }),
              unavailable + "Vidmira automation connection information was not found.");
    EXPECT_EQ(launches, 1);
    EXPECT_NEAR(clock.uptime() - start, 5.2, 1e-6);
}

TEST_F(ClientWithApplication, FindsAnApplicationThatStartsAfterTheLaunch)
{
    VidmiraIPCClient bridge({home.path(), "app.vidmira.Test", [this] {
                                 ++launches;
                                 startServer(plainFile(), ::getpid());
                             }});
    EXPECT_EQ(inVirtualTime(clock, [&] { return bridge.call("status", {}); }), QJsonValue(QJsonObject{{"ok", true}}));
    EXPECT_EQ(launches, 1);
    EXPECT_EQ(server->requests().size(), 1u);
}

TEST_F(ClientWithApplication, AcceptsSocketPathsOfUpTo103Bytes)
{
    std::string folder = home.path() + "/" + std::string(103 - home.path().size() - 10, 'd');
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    std::string path = folder + "/app.sock";
    ASSERT_EQ(path.size(), 103u);

    server = std::make_unique<FakeAutomationServer>(path, [this](const QByteArray& line) { return reply(line); });
    FakeAutomationServer::writeConnectionFile(plainFile(), path, "secret", -1);
    EXPECT_EQ(call("status"), QJsonValue(QJsonObject{{"ok", true}}));

    FakeAutomationServer::writeConnectionFile(plainFile(), path + "x", "secret", -1);
    EXPECT_EQ(failureText([&] { call("status"); }), unavailable + "Vidmira socket path is too long.");
    FakeAutomationServer::writeConnectionFile(plainFile(), "", "secret", -1);
    EXPECT_EQ(failureText([&] { call("status"); }), unavailable + "Could not connect to Vidmira: No such file or directory.");
    EXPECT_EQ(server->requests().size(), 1u);
}

TEST_F(ClientWithApplication, RefusesASocketOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to listen as another user";
    ASSERT_EQ(::chmod(home.path().c_str(), 0777), 0);
    std::string path = home.file("foreign.sock");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t listener = ::fork();
    if (listener == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(1);
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.data(), path.size());
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0)
            ::_exit(1);
        char byte = 'r';
        (void)!::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    FakeAutomationServer::writeConnectionFile(plainFile(), path, "secret", -1);

    EXPECT_EQ(failureText([&] { call("status"); }),
              unavailable + "Vidmira's automation socket belongs to another user.");
    ::kill(listener, SIGKILL);
    ::waitpid(listener, nullptr, 0);
}
