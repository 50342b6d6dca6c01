#include "mcp/ApplicationLauncher.h"
#include "tests/mcp/McpTestSupport.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vidmira::mcp;
using vidmira::tests::TemporaryHome;
using vidmira::tests::writeFile;

namespace {

// A program that reports, through a named pipe, its pid, what its standard input is and
// its /proc stat line (session, ignored signals), then ends.
std::string reportingStub(const TemporaryHome& home, const std::string& name)
{
    std::string fifo = home.file(name + ".fifo");
    ::mkfifo(fifo.c_str(), 0600);
    writeFile(home.file(name),
                    QByteArray("#!/bin/sh\nread -r stat < /proc/$$/stat\n"
                               "echo \"$$ $(readlink /proc/$$/fd/0) $stat\" > ")
                        + fifo.c_str() + "\n", 0755);
    return fifo;
}

QStringList readReport(const std::string& fifo)
{
    QFile pipe(QString::fromStdString(fifo));
    EXPECT_TRUE(pipe.open(QIODevice::ReadOnly)); // waits for the stub to open its end
    return QString::fromUtf8(pipe.readLine()).trimmed().split(' ');
}

} // namespace

TEST(Launcher, PrefersTheVidmiraBesideTheBridge)
{
    TemporaryHome home;
    std::string own = home.file("vidmira-mcp");
    EXPECT_EQ(vidmiraExecutable(own, "/opt/vidmira/bin/vidmira"), "/opt/vidmira/bin/vidmira");

    writeFile(home.file("vidmira"), "#!/bin/sh\n", 0644);
    EXPECT_EQ(vidmiraExecutable(own, "/installed"), "/installed");
    ::chmod(home.file("vidmira").c_str(), 0755);
    EXPECT_EQ(vidmiraExecutable(own, "/installed"), home.file("vidmira"));

    TemporaryHome other;
    ::mkdir(other.file("vidmira").c_str(), 0755);
    EXPECT_EQ(vidmiraExecutable(other.file("vidmira-mcp"), "/installed"), "/installed");
}

TEST(Launcher, GoesThroughTheServiceManagerWhenThereIsOne)
{
    EXPECT_EQ(launchCommand("/a/vidmira", ""), (std::vector<std::string>{"/a/vidmira"}));
    EXPECT_EQ(launchCommand("/a/vidmira", "/usr/bin/systemd-run"),
              (std::vector<std::string>{"/usr/bin/systemd-run", "--user", "--quiet", "--collect", "--", "/a/vidmira"}));
}

TEST(Launcher, StartsTheProgramDetachedAndLeavesNoChildBehind)
{
    TemporaryHome home;
    std::string fifo = reportingStub(home, "vidmira");
    // The bridge ignores SIGPIPE; the program it starts must not inherit that.
    auto previous = std::signal(SIGPIPE, SIG_IGN);
    runDetached({home.file("vidmira")}, {}, {"HOME=" + home.path()});
    std::signal(SIGPIPE, previous);
    QStringList report = readReport(fifo);
    ASSERT_GE(report.size(), 35);
    EXPECT_EQ(report[1], "/dev/null");
    EXPECT_EQ(report[0], report[7]) << "the program leads its own session";
    EXPECT_EQ(report[34].toULongLong() & (1ULL << (SIGPIPE - 1)), 0u) << "ignored signals " << report[34].toStdString();
    EXPECT_NE(report[0].toInt(), ::getpid());

    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(Launcher, FallsBackWhenTheFirstCommandFails)
{
    TemporaryHome home;
    for (const std::string& failing : {std::string("/bin/false"), home.file("missing")}) {
        SCOPED_TRACE(failing);
        std::string fifo = reportingStub(home, "fallback");
        runDetached({failing}, {home.file("fallback")}, {});
        QStringList report = readReport(fifo);
        ASSERT_GE(report.size(), 7);
        EXPECT_EQ(report[0], report[7]);
        ::unlink(fifo.c_str());
    }
}
