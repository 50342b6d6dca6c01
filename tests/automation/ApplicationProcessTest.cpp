// The automation endpoint of the whole application: the test bed runs as its own process
// on the suite's X server, and the tests reach it as local clients do, through the
// connection file and the socket.
#include "tests/automation/ServerTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <cerrno>
#include <poll.h>
#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using vidmira::tests::modeOf;
using vidmira::tests::ServerFolders;
using vidmira::tests::SocketClient;

namespace {

constexpr char scenario[] = R"({"devices": [{"uniqueID": "sim-1", "localizedName": "Test Capture",
  "manufacturer": "Test", "modelID": "1234:5678",
  "formats": [{"width": 1280, "height": 720, "fourcc": "YUYV", "rates": [30]}], "frames": {"pattern": "bars"}}]})";

bool waitUntil(const std::function<bool()>& done, int seconds)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::yield();
        QProcess().waitForFinished(20); // a short real-time pause while another process works
    }
    return true;
}

class ApplicationProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile file(QString::fromStdString(folders.root.path().toStdString() + "/scenario.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(scenario);
    }
    void TearDown() override
    {
        for (auto& process : processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    QProcess& launch()
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", QString::fromStdString(folders.home));
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(folders.runtime));
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString(folders.home + "/.config"));
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (childUmask)
            process->setChildProcessModifier([mask = *childUmask] { ::umask(mask); });
        process->start(VIDMIRA_TESTBED_PATH,
                       {"--scenario", QString::fromStdString(folders.root.path().toStdString() + "/scenario.json")});
        EXPECT_TRUE(process->waitForStarted(10000));
        processes.push_back(std::move(process));
        QProcess& started = *processes.back();
        EXPECT_TRUE(waitUntil([&] { return connectionFile().value("pid").toInteger() == started.processId(); }, 60))
            << "no connection file of the new process";
        // Answered once the main thread runs its loop, so a signal finds the launch complete.
        SocketClient client(socketPath());
        EXPECT_EQ(client.request(request("status")).value("id"), "p");
        return started;
    }
    QJsonObject connectionFile() const
    {
        QFile file(QString::fromStdString(folders.connectionFile()));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    QByteArray request(const QByteArray& method) const
    {
        return "{\"id\":\"p\",\"token\":\"" + connectionFile().value("token").toString().toUtf8() + "\",\"method\":\""
               + method + "\"}";
    }
    std::string socketPath() const { return connectionFile().value("socket_path").toString().toStdString(); }
    static void terminate(QProcess& process)
    {
        ::kill(pid_t(process.processId()), SIGTERM);
        ASSERT_TRUE(process.waitForFinished(15000)) << "no exit within 15 s of SIGTERM";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
    }

    ServerFolders folders;
    std::vector<std::unique_ptr<QProcess>> processes;
    // The umask the application starts with, when not the test's own.
    std::optional<mode_t> childUmask;
};

} // namespace

TEST_F(ApplicationProcessTest, AdvertisesAnOwnerOnlySocketAndAnswersFromTheApplication)
{
    QProcess& app = launch();
    const QJsonObject file = connectionFile();
    EXPECT_EQ(file.keys(), QStringList({"app_version", "bundle_identifier", "helper_path", "pid", "socket_path",
                                        "token", "updated_at", "version"}));
    const QFileInfo helper(file.value("helper_path").toString());
    EXPECT_TRUE(helper.isFile() && helper.isExecutable()) << "the MCP helper it names is there to run: "
                                                           << helper.filePath().toStdString();
    const std::string socket = folders.runtime + "/vidmira-mcp-" + std::to_string(app.processId()) + ".sock";
    EXPECT_EQ(socketPath(), socket);
    struct stat info{};
    ASSERT_EQ(::stat(folders.connectionFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(modeOf(folders.connectionFile()), 0600);
    EXPECT_EQ(modeOf(folders.home + "/.local/share/Vidmira/Automation"), 0700);
    ASSERT_EQ(::lstat(socket.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(modeOf(socket), 0600);
    EXPECT_EQ(modeOf(folders.runtime), 0700);

    SocketClient client(socket);
    const QJsonObject status = client.request(request("status")).value("result").toObject();
    EXPECT_EQ(status.value("videoDeviceID"), "sim-1");
    EXPECT_EQ(status.value("videoModeID"), "1280x720-30.000-1498765654");
    const QJsonObject released = client.request(request("release_all_inputs")).value("result").toObject();
    EXPECT_EQ(released.value("message"), "Released all Mirakey keys and mouse buttons.");
    terminate(app);
}

TEST_F(ApplicationProcessTest, UnderUmaskZeroTheDataFolderIsMadeForItsUserAlone)
{
    childUmask = 0;
    QProcess& app = launch();
    // The effect library seeds its folder at start-up, before the automation server makes
    // its own; every folder either of them made is owner-only.
    const std::string data = folders.home + "/.local/share/Vidmira";
    for (const std::string& folder : {folders.home + "/.local", folders.home + "/.local/share", data,
                                      data + "/Effects", data + "/Automation"})
        EXPECT_EQ(modeOf(folder), 0700) << folder;
    ASSERT_GT(QDir(QString::fromStdString(data + "/Effects")).entryList(QDir::Files).size(), 0);
    QDirIterator entries(QString::fromStdString(folders.home + "/.local"), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const std::string path = QFile::encodeName(entries.next()).toStdString();
        EXPECT_NE(modeOf(path) & 0777, 0777) << path;
    }
    terminate(app);
}

TEST_F(ApplicationProcessTest, SigtermRemovesTheFilesSigkillLeavesThemForTheNextStart)
{
    QProcess& first = launch();
    const QString firstToken = connectionFile().value("token").toString();
    const std::string firstSocket = socketPath();
    terminate(first);
    EXPECT_EQ(modeOf(folders.connectionFile()), -1) << "removed on SIGTERM";
    EXPECT_EQ(modeOf(firstSocket), -1);

    QProcess& second = launch();
    const QString secondToken = connectionFile().value("token").toString();
    EXPECT_NE(secondToken, firstToken) << "a new token per start";
    const std::string secondSocket = socketPath();
    second.kill();
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(connectionFile().value("token"), secondToken) << "kept after SIGKILL";
    EXPECT_EQ(modeOf(secondSocket), 0600);

    QProcess& third = launch();
    const QJsonObject replaced = connectionFile();
    EXPECT_EQ(replaced.value("pid").toInteger(), third.processId());
    EXPECT_NE(replaced.value("token"), secondToken);
    SocketClient client(socketPath());
    EXPECT_EQ(client.request(request("status")).value("id"), "p");
    terminate(third);
}

TEST_F(ApplicationProcessTest, ServesTwoClientsWhileAThirdNeverReads)
{
    QProcess& app = launch();
    // The stalled client sends requests and never reads, until the application no longer
    // takes any: its connection thread then waits to write a reply nobody reads.
    SocketClient stalled(socketPath());
    const QByteArray line = request("diagnostics") + "\n";
    std::size_t sent = 0;
    for (;;) {
        pollfd entry{stalled.fd(), POLLOUT, 0};
        if (::poll(&entry, 1, 2000) == 0)
            break;
        ASSERT_EQ(::send(stalled.fd(), line.constData(), std::size_t(line.size()), MSG_NOSIGNAL),
                  ssize_t(line.size()));
        sent += std::size_t(line.size());
        ASSERT_LT(sent, std::size_t(64 * 1024 * 1024)) << "the application kept reading";
    }

    const std::string path = socketPath();
    const QByteArray status = request("status") + "\n";
    const auto ask = [&] {
        SocketClient client(path);
        client.send(status);
        return QJsonDocument::fromJson(client.readLine()).object().value("id").toString();
    };
    auto one = std::async(std::launch::async, ask);
    auto two = std::async(std::launch::async, ask);
    EXPECT_EQ(one.get(), "p");
    EXPECT_EQ(two.get(), "p");
    terminate(app);
}

TEST_F(ApplicationProcessTest, CapturesAReducedFrameOfAStillDeviceUnderOneIdentifier)
{
    {
        QFile file(QString::fromStdString(folders.root.path().toStdString() + "/scenario.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(R"({"settings": {"automationReadAccessEnabled": true},
          "devices": [{"uniqueID": "sim-1", "localizedName": "Test Capture", "manufacturer": "Test",
          "modelID": "1234:5678", "formats": [{"width": 1920, "height": 1080, "fourcc": "YUYV", "rates": [30]}],
          "frames": {"pattern": "bars"}}]})");
    }
    launch();
    SocketClient client(socketPath());
    const QByteArray capture = "{\"id\":\"c\",\"token\":\"" + connectionFile().value("token").toString().toUtf8()
                               + "\",\"method\":\"capture_frame\",\"params\":{\"max_width\":1280}}";
    const QJsonObject first = client.request(capture).value("result").toObject();
    ASSERT_FALSE(first.isEmpty()) << "no frame in the answer";
    QImage png;
    ASSERT_TRUE(png.loadFromData(QByteArray::fromBase64(first.value("png_base64").toString().toLatin1()), "PNG"));
    EXPECT_EQ(png.size(), QSize(1280, 720));
    EXPECT_EQ(first.value("width").toInteger(), 1280);
    EXPECT_EQ(first.value("height").toInteger(), 720);
    EXPECT_EQ(first.value("source_width").toInteger(), 1920);
    EXPECT_EQ(first.value("source_height").toInteger(), 1080);
    EXPECT_EQ(first.value("id").toString().size(), 64);
    EXPECT_EQ(client.request(capture).value("result").toObject().value("id"), first.value("id"));
}
