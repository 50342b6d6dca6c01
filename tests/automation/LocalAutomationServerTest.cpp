#include "foundation/Console.h"
#include "automation/LocalAutomationServer.h"
#include "platform/time/VirtualClock.h"
#include "tests/automation/ServerTestSupport.h"
#include "tests/fakes/FakeAutomationOperations.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <poll.h>
#include <system_error>
#include <thread>
#include <vector>
#include <sys/socket.h>
#include <unistd.h>

using namespace vidmira;
using vidmira::tests::FakeAutomationOperations;
using vidmira::tests::ServerFolders;
using vidmira::tests::SocketClient;
using vidmira::tests::modeOf;

namespace {

class LocalAutomationServerTest : public ::testing::Test {
protected:
    void SetUp() override { Console::resetForTesting(); }

    LocalAutomationServer::Options options()
    {
        LocalAutomationServer::Options o;
        o.operations = [this]() -> AutomationOperations& { return ops; };
        o.home = folders.home;
        o.runtimeFolder = folders.runtime;
        return o;
    }
    QJsonObject connectionFile() const
    {
        QFile file(QString::fromStdString(folders.connectionFile()));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    QByteArray request(const QByteArray& method, const QByteArray& extra = "") const
    {
        return "{\"id\":\"r\",\"token\":\"" + connectionFile().value("token").toString().toUtf8() + "\",\"method\":\""
               + method + "\"" + extra + "}";
    }
    QString log() const { return Console::recentLogLines(15).join('\n'); }

    ServerFolders folders;
    FakeAutomationOperations ops;
};

QJsonObject errorReply(const QJsonValue& id, const QString& message)
{
    return QJsonObject{{"id", id}, {"error", QJsonObject{{"code", -32000}, {"message", message}}}};
}

} // namespace

TEST_F(LocalAutomationServerTest, AdvertisesItselfInAPrivateConnectionFile)
{
    LocalAutomationServer server(options());
    server.start();
    ASSERT_TRUE(server.isRunning()) << log().toStdString();
    const std::string socketPath = folders.runtime + "/vidmira-mcp-" + std::to_string(::getpid()) + ".sock";
    const QJsonObject file = connectionFile();
    EXPECT_EQ(file.keys(), QStringList({"app_version", "bundle_identifier", "helper_path", "pid", "socket_path",
                                        "token", "updated_at", "version"}));
    EXPECT_EQ(file.value("socket_path").toString().toStdString(), socketPath);
    EXPECT_EQ(file.value("pid").toInteger(), ::getpid());
    EXPECT_EQ(file.value("version"), 1);
    EXPECT_EQ(file.value("token").toString().size(), 72);
    EXPECT_TRUE(file.value("helper_path").toString().endsWith("/vidmira-mcp"));
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$")
                    .match(file.value("updated_at").toString())
                    .hasMatch());
    EXPECT_EQ(modeOf(folders.connectionFile()), 0600);
    EXPECT_EQ(modeOf(folders.home + "/.local/share/Vidmira/Automation"), 0700);
    EXPECT_EQ(modeOf(socketPath), 0600);
    EXPECT_TRUE(log().contains("Local automation IPC is ready."));
    EXPECT_FALSE(log().contains(file.value("token").toString())) << "the token is never logged";

    // A second start keeps the token and rewrites the file; stop removes both files.
    server.start();
    EXPECT_EQ(connectionFile().value("token"), file.value("token"));
    server.stop();
    EXPECT_EQ(modeOf(folders.connectionFile()), -1);
    EXPECT_EQ(modeOf(socketPath), -1);
    server.stop();

    server.start();
    EXPECT_NE(connectionFile().value("token"), file.value("token")) << "a new token at each start";
}

TEST_F(LocalAutomationServerTest, TightensTheConnectionFolderAndReplacesALeftoverSocket)
{
    const std::string folder = folders.home + "/.local/share/Vidmira/Automation";
    ASSERT_EQ(::system(("mkdir -p " + folder + " && chmod 0755 " + folder).c_str()), 0);
    const std::string socketPath = folders.runtime + "/vidmira-mcp-" + std::to_string(::getpid()) + ".sock";
    QFile leftover(QString::fromStdString(socketPath));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    LocalAutomationServer server(options());
    server.start();
    EXPECT_TRUE(server.isRunning()) << log().toStdString();
    EXPECT_EQ(modeOf(folder), 0700);
    SocketClient client(socketPath);
    EXPECT_EQ(client.request(request("status")).value("id"), "r");
}

TEST_F(LocalAutomationServerTest, RefusesToStartInFoldersOthersCanReach)
{
    struct Case {
        const char* name;
        std::function<void(ServerFolders&)> prepare;
        QString log;
    };
    const std::vector<Case> cases = {
        {"runtime folder open to others", [](ServerFolders& f) { ::chmod(f.runtime.c_str(), 0755); },
         "is open to other users."},
        {"runtime folder is a link",
         [](ServerFolders& f) {
             ::rename(f.runtime.c_str(), (f.runtime + "-real").c_str());
             ASSERT_EQ(::symlink((f.runtime + "-real").c_str(), f.runtime.c_str()), 0);
         },
         "is not a directory of its own."},
        {"connection folder of another user",
         [](ServerFolders& f) {
             const std::string folder = f.home + "/.local/share/Vidmira/Automation";
             ASSERT_EQ(::system(("mkdir -p " + folder).c_str()), 0);
             if (::geteuid() != 0)
                 GTEST_SKIP() << "changing a folder's owner needs root";
             ASSERT_EQ(::chown(folder.c_str(), 4242, 4242), 0);
         },
         "belongs to another user."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Console::resetForTesting();
        ServerFolders fresh;
        c.prepare(fresh);
        auto o = options();
        o.home = fresh.home;
        o.runtimeFolder = fresh.runtime;
        LocalAutomationServer server(o);
        server.start();
        EXPECT_FALSE(server.isRunning());
        EXPECT_TRUE(log().contains("Failed to start local automation IPC: ")) << log().toStdString();
        EXPECT_TRUE(log().contains(c.log)) << log().toStdString();
        EXPECT_EQ(modeOf(fresh.connectionFile()), -1);
    }
}

TEST_F(LocalAutomationServerTest, RejectsASocketPathThatDoesNotFit)
{
    struct Case {
        std::size_t pathBytes;
        bool fits;
    };
    const std::string tail = "/vidmira-mcp-" + std::to_string(::getpid()) + ".sock";
    for (const auto& c : {Case{103, true}, Case{104, false}}) {
        std::string runtime = folders.root.path().toStdString() + "/";
        runtime += std::string(c.pathBytes - runtime.size() - tail.size(), 'r');
        ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
        if (c.fits) {
            EXPECT_EQ(LocalAutomationServer::preparePaths(folders.home, runtime).socketPath.size(), 103u);
        } else {
            try {
                LocalAutomationServer::preparePaths(folders.home, runtime);
                ADD_FAILURE() << "accepted a path of 104 bytes";
            } catch (const std::exception& error) {
                EXPECT_STREQ(error.what(), "Automation socket path is too long.");
            }
        }
    }
}

TEST_F(LocalAutomationServerTest, AnswersLinesInOrderWithTheProtocolsErrors)
{
    LocalAutomationServer server(options());
    server.start();
    SocketClient client(server.paths()->socketPath);
    const QString token = connectionFile().value("token").toString();
    EXPECT_EQ(client.request("[]"), errorReply(QJsonValue::Null, "Request must be a JSON object."));
    EXPECT_EQ(client.request("{\"id\":\"a\",\"token\":\"" + token.toUtf8().chopped(1) + "\",\"method\":\"status\"}"),
              errorReply("a", "Authentication failed."));
    EXPECT_EQ(client.request(request("nope")), errorReply("r", "Unknown automation method: nope."));

    // A blank line gets nothing; two requests in one write come back in order; a request in
    // pieces is answered when its line feed arrives; CR LF is fine.
    client.send("\n" + request("status") + "\r\n" + request("list_mirakeys").replace("\"r\"", "\"s\"") + "\n"
                + request("scroll", ",\"params\":{\"amount\":2}").left(20));
    EXPECT_EQ(QJsonDocument::fromJson(client.readLine()).object().value("id"), "r");
    EXPECT_EQ(QJsonDocument::fromJson(client.readLine()).object().value("id"), "s");
    client.send(request("scroll", ",\"params\":{\"amount\":2}").mid(20) + "\n");
    EXPECT_EQ(QJsonDocument::fromJson(client.readLine()).object().value("result"),
              (QJsonObject{{"success", true}, {"message", "done"}}));
    EXPECT_EQ(ops.calls, QStringList({"status()", "listMirakeys()", "scroll(2)"}));
}

TEST_F(LocalAutomationServerTest, ReportsANonFiniteNumberInsteadOfWritingNull)
{
    ops.statusRecord.sourceFPS = std::numeric_limits<double>::quiet_NaN();
    LocalAutomationServer server(options());
    server.start();
    SocketClient client(server.paths()->socketPath);
    EXPECT_EQ(client.request(request("status")),
              errorReply("r", "The value at result.sourceFPS is not a finite number and cannot be written as JSON."));
}

TEST_F(LocalAutomationServerTest, BoundsLineLengthAndConnections)
{
    auto o = options();
    o.maximumLineBytes = 1024;
    o.maximumConnections = 2;
    LocalAutomationServer server(o);
    server.start();
    const std::string path = server.paths()->socketPath;

    SocketClient longLine(path);
    longLine.send(QByteArray(1025, 'x'));
    EXPECT_EQ(QJsonDocument::fromJson(longLine.readLine()).object(),
              errorReply(QJsonValue::Null, "Request line is too long."));
    EXPECT_TRUE(longLine.closedWithoutReply());

    SocketClient first(path);
    SocketClient second(path);
    EXPECT_EQ(first.request(request("status")).value("id"), "r");
    EXPECT_EQ(second.request(request("status")).value("id"), "r");
    SocketClient third(path);
    EXPECT_EQ(QJsonDocument::fromJson(third.readLine()).object(),
              errorReply(QJsonValue::Null, "Too many automation connections."));
    EXPECT_TRUE(third.closedWithoutReply());
}

TEST_F(LocalAutomationServerTest, ClosesConnectionsOfAnotherUserWithoutAReply)
{
    auto o = options();
    o.peerCredentials = [](int) { return std::optional<ucred>(ucred{4242, ::geteuid() + 1, 0}); };
    LocalAutomationServer server(o);
    server.start();
    SocketClient client(server.paths()->socketPath);
    try {
        client.send(request("status") + "\n");
    } catch (const platform::ipc::SocketError&) {
        // The server may have closed the connection before the request arrived.
    }
    EXPECT_TRUE(client.closedWithoutReply());
    EXPECT_TRUE(ops.calls.isEmpty());
    EXPECT_EQ(Console::recentLogLines(15).filter("Refused a local automation IPC connection from another user").size(), 1);
}

TEST_F(LocalAutomationServerTest, AfterStopAnOpenConnectionFailsAuthenticationAndCloses)
{
    LocalAutomationServer server(options());
    server.start();
    SocketClient client(server.paths()->socketPath);
    const QByteArray line = request("status");
    EXPECT_EQ(client.request(line).value("id"), "r");
    server.stop();
    EXPECT_EQ(client.request(line), errorReply("r", "Authentication failed."));
    EXPECT_TRUE(client.closedWithoutReply());
}

TEST_F(LocalAutomationServerTest, AReaderThatNeverReadsHoldsUpNoOneAndIsCutOff)
{
    platform::VirtualClock clock;
    platform::ScopedClock installed(clock);
    const qsizetype pngBytes = 8 * 1024 * 1024; // far more than a socket buffers
    ops.frame.pngData = QByteArray(pngBytes, 'p');
    LocalAutomationServer server(options());
    server.start();
    const std::string path = server.paths()->socketPath;
    SocketClient stalled(path);
    stalled.send(request("capture_frame") + "\n");
    // The first bytes of the reply mean its send has begun, and with it the time limit.
    ASSERT_TRUE(stalled.waitFor(POLLIN));
    EXPECT_EQ(ops.calls, QStringList({"captureFrame(true,-,-)"}));

    // Another client is served while the big reply waits for its reader.
    SocketClient other(path);
    EXPECT_EQ(other.request(request("status")).value("id"), "r");

    // Past the send time limit the stalled connection is shut down: the part of the reply
    // that got through carries no line feed, so it cannot pass for a reply.
    clock.advance(31);
    ASSERT_TRUE(stalled.waitFor(POLLRDHUP));
    QByteArray received;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::recv(stalled.fd(), chunk, sizeof chunk, 0);
        if (got > 0) {
            received.append(chunk, got);
            continue;
        }
        if (got < 0 && errno == EAGAIN) {
            pollfd entry{stalled.fd(), POLLIN, 0};
            ::poll(&entry, 1, 1000);
            continue;
        }
        break;
    }
    EXPECT_GT(received.size(), 0);
    EXPECT_LT(received.size(), pngBytes);
    EXPECT_FALSE(received.contains('\n'));
}

TEST_F(LocalAutomationServerTest, AConnectionWhoseThreadCannotStartIsClosedAndAcceptingGoesOn)
{
    auto o = options();
    std::atomic<int> refusals{1};
    o.startThread = [&refusals](std::function<void()> work) {
        if (refusals.fetch_sub(1) > 0)
            throw std::system_error(EAGAIN, std::generic_category());
        std::thread(std::move(work)).detach();
    };
    LocalAutomationServer server(o);
    server.start();
    const std::string path = server.paths()->socketPath;

    SocketClient refused(path);
    EXPECT_TRUE(refused.closedWithoutReply());
    SocketClient next(path);
    EXPECT_EQ(next.request(request("status")).value("id"), "r") << "the server goes on accepting";
    EXPECT_EQ(Console::recentLogLines(15)
                  .filter("Local automation IPC connection could not start: Resource temporarily unavailable.")
                  .size(),
              1);
}

TEST_F(LocalAutomationServerTest, DestructionWaitsForAConnectionThreadOnlyUpToItsLimit)
{
    auto o = options();
    o.connectionEndTimeLimit = 0.2;
    // The connection's thread does not begin its work until the test lets it.
    std::promise<void> begin;
    std::shared_future<void> begun = begin.get_future().share();
    std::promise<void> made;
    std::thread late;
    o.startThread = [&late, &made, begun](std::function<void()> work) {
        late = std::thread([begun, work = std::move(work)] {
            begun.wait();
            work();
        });
        made.set_value();
    };
    auto server = std::make_unique<LocalAutomationServer>(o);
    server->start();
    SocketClient client(server->paths()->socketPath);
    ASSERT_EQ(made.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

    const auto before = std::chrono::steady_clock::now();
    server.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    EXPECT_EQ(Console::recentLogLines(15).filter("Local automation IPC connections still open at exit: 1.").size(), 1);
    begin.set_value();
    late.join();
    EXPECT_TRUE(client.closedWithoutReply());
}

TEST_F(LocalAutomationServerTest, AClosedConnectionFreesItsSlotAtOnce)
{
    // Clients that each read their reply, close and at once connect again never find the
    // server full, though the server's threads may not yet have seen the closes.
    LocalAutomationServer server(options());
    server.start();
    const std::string path = server.paths()->socketPath;
    const QByteArray line = request("status");
    constexpr int clients = 32;
    constexpr int calls = 20;
    std::atomic<int> refused{0};
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&] {
            for (int i = 0; i < calls; ++i) {
                try {
                    SocketClient client(path);
                    client.send(line + "\n");
                    const QByteArray reply = client.readLineOnThisThread();
                    if (reply.contains("Too many automation connections."))
                        ++refused;
                    else if (reply.contains("\"id\":\"r\""))
                        ++answered;
                } catch (const platform::ipc::SocketError&) {
                }
            }
        });
    }
    const auto allDone = [&] { return answered + refused == clients * calls; };
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!allDone() && std::chrono::steady_clock::now() < giveUp)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(answered, clients * calls);
}

namespace {

// The threads of this process, as the kernel lists them.
int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

} // namespace

TEST_F(LocalAutomationServerTest, ServesManyClientsOnAFixedSetOfThreadsPastAStalledReader)
{
    ops.frame.pngData = QByteArray(8 * 1024 * 1024, 'p'); // far more than a socket buffers
    auto o = options();
    o.maximumConnections = 33; // the stalled reader and 32 others
    o.replySendTimeLimit = 3600; // the stalled reader stays for the whole test
    LocalAutomationServer server(o);
    server.start();
    const std::string path = server.paths()->socketPath;
    const QByteArray line = request("status");

    // A client that asks for a big reply and stops reading it part way.
    SocketClient stalled(path);
    stalled.send(request("capture_frame") + "\n");
    ASSERT_TRUE(stalled.waitFor(POLLIN));
    // Counted once the server has served someone else, so that every thread it may make
    // (its own, the clock's timer for the stalled reply) is there.
    EXPECT_EQ(SocketClient(path).request(line).value("id"), "r");
    const int threadsServing = threadCount();

    struct Case {
        const char* name;
        int clients;
        bool atOnce;
    };
    for (const auto& c : {Case{"64 in turn", 64, false}, Case{"32 at once", 32, true}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<SocketClient>> open;
        int answered = 0;
        for (int i = 0; i < c.clients; ++i) {
            auto client = std::make_unique<SocketClient>(path);
            if (c.atOnce) {
                client->send(line + "\n");
                open.push_back(std::move(client));
            } else if (client->request(line).value("id") == "r") {
                ++answered;
            }
        }
        for (auto& client : open)
            answered += QJsonDocument::fromJson(client->readLine()).object().value("id") == "r" ? 1 : 0;
        EXPECT_EQ(answered, c.clients);
        EXPECT_EQ(threadCount(), threadsServing) << "no thread per client";
    }
}
