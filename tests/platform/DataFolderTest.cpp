#include "platform/paths/DataFolder.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vidmira::platform;

namespace {

int modeOf(const std::string& path)
{
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// The process's umask for the scope of one case.
class Umask {
public:
    explicit Umask(mode_t mask) : previous_(::umask(mask)) {}
    ~Umask() { ::umask(previous_); }

private:
    mode_t previous_;
};

} // namespace

TEST(DataFolder, IsInTheHomesSharedDataFolder)
{
    EXPECT_EQ(applicationDataFolder("/home/ada"), "/home/ada/.local/share/Vidmira");
    EXPECT_EQ(applicationDataFolder("/home/ada/"), "/home/ada/.local/share/Vidmira");
}

TEST(DataFolder, EveryFolderItMakesIsOwnerOnlyWhateverTheUmask)
{
    for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(0277)}) {
        SCOPED_TRACE(mask);
        QTemporaryDir root;
        const std::string home = root.path().toStdString() + "/home";
        ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
        const std::string data = applicationDataFolder(home);
        {
            const Umask umask(mask);
            EXPECT_FALSE(makeDataFolder(data + "/Effects"));
            EXPECT_FALSE(makeDataFolder(data + "/Automation"));
        }
        for (const std::string& folder : {home + "/.local", home + "/.local/share", data, data + "/Effects",
                                          data + "/Automation"})
            EXPECT_EQ(modeOf(folder), 0700) << folder;
        EXPECT_EQ(modeOf(home), 0755) << "a folder that was there keeps its mode";
    }
}

TEST(DataFolder, ReportsThePathThatCouldNotBeMade)
{
    QTemporaryDir root;
    const std::string base = root.path().toStdString();
    const int file = ::open((base + "/plain").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    ::close(file);
    ASSERT_EQ(::mkdir((base + "/locked").c_str(), 0500), 0);
    struct Case {
        std::string folder;
        std::string failedPath;
        int error;
    };
    const Case cases[] = {
        {base + "/plain", base + "/plain", ENOTDIR},
        {base + "/plain/inside", base + "/plain/inside", ENOTDIR},
        {base + "/locked/inside/deeper", base + "/locked/inside", EACCES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        if (c.error == EACCES && ::geteuid() == 0)
            continue; // the superuser passes every mode
        const auto failure = makeDataFolder(c.folder);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->path, c.failedPath);
        EXPECT_EQ(failure->error, c.error);
    }
}
