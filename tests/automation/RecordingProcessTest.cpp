// Recording in the whole application onto a disk that fills up: a tmpfs of the test's own
// holds the temporary folder and the download folder, and a second thread fills it up
// while the movie is being written.
#include "tests/automation/TestbedProcess.h"
#include "tests/recording/MovieProbe.h"
#include "tests/support/PrivateTmpfs.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using vidmira::tests::TestbedProcess;
using vidmira::tests::waitForProcessWork;

namespace {

constexpr char scenario[] = R"({"devices": [{"uniqueID": "sim-bars", "localizedName": "Bars Capture",
  "manufacturer": "Test", "modelID": "1234:5678",
  "formats": [{"width": 1280, "height": 720, "fourcc": "YUYV", "rates": [30]}],
  "frames": {"pattern": "bars"}}]})";

// The movie being written in the temporary folder, once there is one.
QString temporaryMovie(const QString& temporary)
{
    QDirIterator movies(temporary, {"Video_*.mov"}, QDir::Files, QDirIterator::Subdirectories);
    return movies.hasNext() ? movies.next() : QString();
}

// Takes what is left of the disk in one allocation, as another program filling it would,
// and then stops: space the recording gives back afterwards stays the recording's.
bool fillUp(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    bool full = false;
    for (int attempt = 0; attempt < 100 && !full && fd >= 0; ++attempt) {
        struct statvfs disk {};
        if (::statvfs(path.c_str(), &disk) != 0)
            break;
        const off_t left = off_t(disk.f_bavail) * off_t(disk.f_frsize);
        struct stat info {};
        ::fstat(fd, &info);
        // A failure means the recording took some of it meanwhile: measure again.
        full = left == 0 || ::posix_fallocate(fd, info.st_size, left) == 0;
    }
    if (fd >= 0)
        ::close(fd);
    return full;
}

} // namespace

TEST(RecordingProcessTest, ARecordingOntoAFullDiskStopsWithItsErrorAndKeepsAPlayableMovie)
{
    vidmira::testing::PrivateTmpfs tmpfs(48 << 20);
    if (!tmpfs.unavailable().empty())
        GTEST_SKIP() << "no tmpfs of the test's own (" << tmpfs.unavailable()
                     << "); the capture tests cover the same path with a scripted full disk";
    const QString disk = QString::fromStdString(tmpfs.path());
    const QString temporary = disk + "/tmp";
    const QString downloads = disk + "/Downloads";
    ASSERT_TRUE(QDir().mkpath(temporary) && QDir().mkpath(downloads));

    TestbedProcess app;
    const QString config = QString::fromStdString(app.folders.home) + "/.config";
    ASSERT_TRUE(QDir().mkpath(config));
    QFile userDirs(config + "/user-dirs.dirs");
    ASSERT_TRUE(userDirs.open(QIODevice::WriteOnly));
    userDirs.write("XDG_DOWNLOAD_DIR=\"" + downloads.toUtf8() + "\"\n");
    userDirs.close();
    app.adjustEnvironment = [&](QProcessEnvironment& environment) { environment.insert("TMPDIR", temporary); };
    ASSERT_NO_FATAL_FAILURE(app.start(scenario));

    // A second thread fills the disk once the movie has been writing for a while.
    std::atomic<bool> filled{false};
    std::jthread filler([&] {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (temporaryMovie(temporary).isEmpty() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::seconds(2));
        filled = fillUp(tmpfs.path() + "/filler");
    });
    const auto started = std::chrono::steady_clock::now();
    const QJsonObject recorded = app.call("start_video_capture", QJsonObject{{"duration", 15}});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    filler.join();
    ASSERT_TRUE(filled);

    EXPECT_EQ(recorded.value("error").toString().toStdString(), "Could not write the movie (write): No space left on device")
        << QJsonDocument(recorded).toJson().toStdString();
    EXPECT_LT(seconds, 12) << "the failure ends the recording, not its fifteen seconds";
    EXPECT_FALSE(app.call("status").value("recording").toBool());

    const QStringList movies = QDir(downloads).entryList({"Video_*.mov"}, QDir::Files);
    ASSERT_EQ(movies.size(), 1) << "what came before the full disk is kept";
    EXPECT_TRUE(temporaryMovie(temporary).isEmpty());
    const auto probe = vidmira::testing::probeMovie((downloads + '/' + movies.front()).toStdString());
    ASSERT_TRUE(probe) << "not a movie";
    EXPECT_EQ(probe->width, 1280);
    EXPECT_EQ(probe->height, 720);
    EXPECT_GT(probe->durationSeconds, 1.0);
    EXPECT_GT(probe->videoFrames, 30);

    // With room again, the next recording works as before.
    QFile::remove(disk + "/filler");
    const QJsonObject next = app.call("start_video_capture", QJsonObject{{"duration", 1}});
    EXPECT_EQ(next.value("success"), true) << QJsonDocument(next).toJson().toStdString();
    ASSERT_NO_FATAL_FAILURE(app.terminate());
}
