#include "platform/paths/DownloadsFolder.h"
#include "platform/paths/NoReplaceMove.h"
#include "platform/paths/PrivateFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

using namespace vidmira::platform;
namespace fs = std::filesystem;

namespace {

class FileMove : public ::testing::Test {
protected:
    fs::path root = fs::temp_directory_path() / ("vidmira-move-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(root); }
    void TearDown() override { fs::remove_all(root); }

    std::string put(const std::string& name, const std::string& content)
    {
        const auto path = (root / name).string();
        std::ofstream(path) << content;
        return path;
    }
    static std::string read(const std::string& path)
    {
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
};

TEST_F(FileMove, NeverReplacesAnExistingFileEitherWay)
{
    using Move = std::error_code (*)(const std::string&, const std::string&);
    for (Move move : {Move(&moveFileWithoutReplacing), Move(&copyThenRenameWithoutReplacing)}) {
        const auto source = put("movie.mov", "new movie");
        const auto taken = put("taken.mov", "user file");
        EXPECT_EQ(move(source, taken), std::errc::file_exists);
        EXPECT_EQ(read(taken), "user file");
        EXPECT_EQ(read(source), "new movie");

        const auto target = (root / "free.mov").string();
        EXPECT_FALSE(move(source, target));
        EXPECT_EQ(read(target), "new movie");
        EXPECT_FALSE(fs::exists(source));
        EXPECT_FALSE(fs::exists(target + ".partial"));
        fs::remove(target);
    }
}

TEST_F(FileMove, AFailedCopyLeavesNeitherAPartialNorAFinalName)
{
    const auto target = (root / "out.mov").string();
    EXPECT_TRUE(copyThenRenameWithoutReplacing((root / "missing.mov").string(), target));
    EXPECT_FALSE(fs::exists(target));
    // A partial name someone left is not written through either.
    const auto source = put("movie.mov", "movie");
    put("out.mov.partial", "someone else's");
    EXPECT_EQ(copyThenRenameWithoutReplacing(source, target), std::errc::file_exists);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(read(target + ".partial"), "someone else's");
}

TEST(PrivateFolder, IsNewAndOnlyTheUsers)
{
    const auto first = makePrivateTemporaryFolder("vidmira-test-");
    const auto second = makePrivateTemporaryFolder("vidmira-test-");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    struct stat info {};
    ASSERT_EQ(::stat(first->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    fs::remove(*first);
    fs::remove(*second);
}

TEST(DownloadsFolder, ReadsTheUserDirsLine)
{
    struct Case {
        const char* text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "/home/ada/Downloads"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n",
         "/home/ada/Téléchargements"},
        {"XDG_DOWNLOAD_DIR=\"/data/dl/\"\n", "/data/dl"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/\"\n", std::nullopt}, // switched off
        {"XDG_DOWNLOAD_DIR=\"relative\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=$HOME/unquoted\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"$HOMEX/y\"\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& test : cases)
        EXPECT_EQ(downloadDirFromUserDirs(test.text, "/home/ada"), test.expected) << test.text;
}

} // namespace
