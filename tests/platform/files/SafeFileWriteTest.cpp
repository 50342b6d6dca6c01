#include "platform/files/DownloadsDirectory.h"
#include "platform/paths/DownloadsFolder.h"
#include "platform/files/SafeFileWrite.h"
#include "tests/support/EnvironmentVariable.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

using namespace vidmira::platform;

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(SafeFileWrite, NumberedNames)
{
    EXPECT_EQ(numberedFileName("Shot.png", 0), "Shot.png");
    EXPECT_EQ(numberedFileName("Shot.png", 1), "Shot 2.png");
    EXPECT_EQ(numberedFileName("Shot_1-2-26,_5-07-09_AM.png", 2), "Shot_1-2-26,_5-07-09_AM 3.png");
    EXPECT_EQ(numberedFileName("Log", 1), "Log 2");
}

TEST(SafeFileWrite, NewFilesNeverReplaceAndLeaveNoTemporary)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/made/on/demand");
    const auto first = writeNewFile(folder, "a.png", "one");
    const auto second = writeNewFile(folder, "a.png", "two");
    ASSERT_TRUE(std::holds_alternative<QString>(first));
    ASSERT_TRUE(std::holds_alternative<QString>(second));
    EXPECT_EQ(std::get<QString>(first), folder + "/a.png");
    EXPECT_EQ(std::get<QString>(second), folder + "/a 2.png");
    EXPECT_EQ(contents(folder + "/a.png"), "one");
    EXPECT_EQ(contents(folder + "/a 2.png"), "two");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{"a 2.png", "a.png"}));
}

TEST(SafeFileWrite, FailedWritesLeaveNothingBehind)
{
    QTemporaryDir dir;
    struct Case {
        const char* what;
        WriteCall write;
        QString description;
    };
    const Case cases[] = {
        {"disk full", [](int, const char*, unsigned long) -> long { errno = ENOSPC; return -1; },
         QStringLiteral("No space left on device")},
        {"no progress", [](int, const char*, unsigned long) -> long { return 0; },
         QStringLiteral("No space left on device")},
        {"short, then an error",
         [calls = 0](int, const char*, unsigned long size) mutable -> long {
             if (++calls == 1)
                 return long(size - 1);
             errno = EIO;
             return -1;
         },
         QStringLiteral("Input/output error")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = writeNewFile(dir.path(), "x.txt", "payload", c.write);
        ASSERT_TRUE(std::holds_alternative<FileWriteError>(result));
        EXPECT_EQ(std::get<FileWriteError>(result).description, c.description);
        const auto appended = appendToFile(dir.path(), "x.txt", "payload", c.write);
        ASSERT_TRUE(appended);
        EXPECT_EQ(appended->description, c.description);
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

TEST(SafeFileWrite, AppendCreatesThenAppends)
{
    QTemporaryDir dir;
    EXPECT_FALSE(appendToFile(dir.path(), "log.txt", "one\n\n"));
    EXPECT_FALSE(appendToFile(dir.path(), "log.txt", "two\n\n"));
    EXPECT_EQ(contents(dir.path() + "/log.txt"), "one\n\ntwo\n\n");
    EXPECT_EQ(QFile(dir.path() + "/log.txt").permissions() & QFileDevice::ReadOther, QFileDevice::ReadOther);
}

TEST(DownloadsDirectory, UserDirsFile)
{
    const QString home = QStringLiteral("/home/ann");
    struct Case {
        QString text;
        std::optional<QString> folder;
    };
    const Case cases[] = {
        {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "/home/ann/Downloads"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n",
         "/home/ann/Téléchargements"},
        {"XDG_DOWNLOAD_DIR=\"/data/dl/\"", "/data/dl"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/\"", std::nullopt}, // switched off
        {"XDG_DOWNLOAD_DIR=\"relative\"", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto folder = downloadDirFromUserDirs(c.text.toStdString(), home.toStdString());
        EXPECT_EQ(folder ? std::optional<QString>(QString::fromStdString(*folder)) : std::nullopt, c.folder)
            << qPrintable(c.text);
    }
}

TEST(DownloadsDirectory, FollowsTheConfigurationFolderElseHomeDownloads)
{
    QTemporaryDir dir;
    vidmira::testing::EnvironmentVariable home("HOME", QFile::encodeName(dir.path()).constData());
    vidmira::testing::EnvironmentVariable config("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(downloadsDirectory(), dir.path() + "/Downloads");
    QDir().mkpath(dir.path() + "/.config");
    QFile file(dir.path() + "/.config/user-dirs.dirs");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("XDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\n");
    file.close();
    EXPECT_EQ(downloadsDirectory(), dir.path() + "/Incoming");
}
