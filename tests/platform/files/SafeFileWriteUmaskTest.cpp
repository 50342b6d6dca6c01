// The writes' file modes and the process's umask. This test program stands in for umask
// itself, so that any change of the process-wide mask (which other threads' files would get
// for that moment) is seen; it changes the mask for its cases through the system call.
#include "platform/files/SafeFileWrite.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::atomic<int> maskChanges{0};

mode_t setMaskDirectly(mode_t mask)
{
    return static_cast<mode_t>(::syscall(SYS_umask, mask));
}

mode_t modeOf(const QString& path)
{
    struct stat info{};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

} // namespace

extern "C" mode_t umask(mode_t mask) noexcept
{
    const mode_t previous = setMaskDirectly(mask);
    if (previous != mask)
        ++maskChanges;
    return previous;
}

TEST(SafeFileWriteUmask, FilesTakeTheUmaskWithoutTheWriterChangingIt)
{
    struct Case {
        mode_t mask;
        mode_t expected;
    };
    const Case cases[] = {{022, 0644}, {027, 0640}, {077, 0600}, {0, 0644}};
    const mode_t original = setMaskDirectly(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        QTemporaryDir dir;
        setMaskDirectly(c.mask);
        maskChanges = 0;
        const auto written = vidmira::platform::writeNewFile(dir.path(), "shot.png", "data");
        EXPECT_FALSE(vidmira::platform::appendToFile(dir.path(), "log.txt", "line\n\n"));
        EXPECT_EQ(maskChanges.load(), 0);
        EXPECT_EQ(setMaskDirectly(c.mask), c.mask);
        ASSERT_TRUE(std::holds_alternative<QString>(written));
        EXPECT_EQ(modeOf(std::get<QString>(written)), c.expected);
        EXPECT_EQ(modeOf(dir.path() + "/log.txt"), c.expected);
    }
    setMaskDirectly(original);
}
