#include "foundation/Console.h"
#include "automation/ConnectionInfoFile.h"
#include "automation/LogRateLimit.h"
#include "automation/McpHelperPath.h"
#include "tests/automation/ServerTestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace vidmira;
using vidmira::tests::modeOf;
using vidmira::tests::ServerFolders;

namespace {

const QString socketPath = QStringLiteral("/run/user/1000/vidmira-mcp-42.sock");
const QString token = QString(72, QLatin1Char('T'));

void writeRaw(const std::string& path, const QByteArray& bytes)
{
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(ConnectionInfoFile, RemovesOnlyAFileThatStillNamesThisServer)
{
    const QByteArray leaving =
        "Leaving local automation IPC connection information in place because another Vidmira process owns it.";
    struct Case {
        const char* name;
        std::optional<QByteArray> content; // absent: no file
        bool removed;
        bool logged;
    };
    const QByteArray ours = R"({"socket_path":"/run/user/1000/vidmira-mcp-42.sock","token":")" + token.toUtf8()
                            + R"(","pid":42})";
    const std::vector<Case> cases = {
        {"ours", ours, true, false},
        {"no file", std::nullopt, false, false},
        {"not JSON", QByteArray("{"), false, false},
        {"not an object", QByteArray("[1]"), false, false},
        {"pid as a string", QByteArray(ours).replace("42}", "\"42\"}"), false, true},
        {"another token", QByteArray(ours).replace("TTTT", "UUUU"), false, true},
        {"another process", QByteArray(ours).replace("42}", "43}"), false, true},
        {"no socket path", QByteArray(ours).replace("socket_path", "socket"), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Console::resetForTesting();
        ServerFolders folders;
        const std::string path = ConnectionInfoFile::prepare(folders.home);
        if (c.content)
            writeRaw(path, *c.content);
        ConnectionInfoFile::removeIfCurrent(path, socketPath, token, 42);
        EXPECT_EQ(modeOf(path) == -1, c.removed || !c.content);
        EXPECT_EQ(Console::recentLogLines(15).join('\n').contains(QString::fromUtf8(leaving)), c.logged);
    }
}

TEST(ConnectionInfoFile, WritesOwnerOnlyPrettyJsonAndReplacesTheOldFileWhole)
{
    ServerFolders folders;
    const std::string path = ConnectionInfoFile::prepare(folders.home);
    writeRaw(path, QByteArray(5000, 'x'));
    ::chmod(path.c_str(), 0644);
    ConnectionInfo info = ConnectionInfo::current(socketPath, token);
    info.updatedAt = QDateTime(QDate(2026, 12, 19), QTime(5, 0, 1, 999), Qt::UTC);
    ConnectionInfoFile::write(path, info);
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("{\n    \"app_version\": \"0.1.0\",\n    \"bundle_identifier\": ")) << bytes.data();
    EXPECT_TRUE(bytes.contains("\"updated_at\": \"2026-12-19T05:00:01Z\",\n    \"version\": 1\n}"));
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(QDir(QString::fromStdString(folders.home + "/.local/share/Vidmira/Automation")).entryList(QDir::Files | QDir::Hidden),
              QStringList({"connection.json"}))
        << "no temporary file is left behind";
    EXPECT_THROW(ConnectionInfoFile::prepare(""), std::exception);
}

TEST(LogRateLimit, LetsOneLineThroughPerInterval)
{
    LogRateLimit limit(10);
    const std::vector<std::pair<double, bool>> steps = {{1000, true}, {1000.1, false}, {1009.9, false},
                                                        {1010, true}, {1015, false},   {1100, true}};
    for (const auto& [now, allowed] : steps)
        EXPECT_EQ(limit.allow(now), allowed) << now;
}

TEST(ConnectionInfoFile, NamesTheHelperBesideTheExecutable)
{
    EXPECT_EQ(ConnectionInfo::current(socketPath, token).helperPath, mcpHelperPath());
    EXPECT_TRUE(mcpHelperPath().startsWith(u'/'));

    const std::pair<QString, QString> cases[] = {
        {"/usr/bin/vidmira", "/usr/bin/vidmira-mcp"},
        {"/opt/My \"Apps\"\\x/vidmira", "/opt/My \"Apps\"\\x/vidmira-mcp"},
        {"/vidmira", "/vidmira-mcp"},
        {"vidmira", "./vidmira-mcp"},
    };
    for (const auto& [executable, helper] : cases)
        EXPECT_EQ(mcpHelperPathBeside(executable), helper) << executable.toStdString();
}
