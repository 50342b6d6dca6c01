// The movie writer on disks that fill up: a scripted one that works everywhere, and a real
// tmpfs where the test may mount one.
#include "platform/movie/FfmpegMovieWriter.h"
#include "platform/movie/MovieFileSink.h"
#include "platform/video/FourCharCode.h"
#include "tests/recording/MovieProbe.h"
#include "tests/fakes/SmallMovieDisk.h"
#include "tests/support/PrivateTmpfs.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include <fcntl.h>
#include <unistd.h>

namespace vidmira::platform {
namespace {

using testing::SmallMovieDisk;

// Pictures that do not compress, so a small disk fills up within a few dozen frames.
class NoiseFrames {
public:
    NoiseFrames(int width, int height) : width_(width), height_(height) {}
    FramePtr next()
    {
        auto frame = VideoFrame::allocate(width_, height_, pixelformat::bgra, std::size_t(width_) * 4);
        std::uint8_t* pixels = frame->mutablePlane(0);
        for (std::size_t at = 0; at + 8 <= frame->byteSize(); at += 8) {
            const std::uint64_t bits = random_();
            std::memcpy(pixels + at, &bits, 8);
        }
        frame->setPresentationTime(count_++ / 30.0);
        return frame;
    }

private:
    int width_;
    int height_;
    std::mt19937_64 random_{11};
    int count_ = 0;
};

std::string emptyFile(const std::string& path)
{
    std::ofstream(path).flush();
    return path;
}

struct FilledUp {
    int framesWritten = 0;
    std::string error;
};

// Writes frames until the writer gives up, at most limit of them.
FilledUp recordUntilFull(MovieWriter& writer, MoviePictureSize size = {320, 180}, int limit = 400)
{
    NoiseFrames frames(size.width, size.height);
    FilledUp result;
    for (; result.framesWritten < limit; ++result.framesWritten) {
        const auto frame = frames.next();
        try {
            writer.writeVideoFrame(*frame, frame->presentationTime());
        } catch (const MovieError& error) {
            result.error = error.what();
            break;
        }
    }
    return result;
}

void expectPlayableMovieOfWhatCameBefore(MovieWriter& writer, const std::string& path, const FilledUp& filled,
                                         MoviePictureSize size = {320, 180})
{
    ASSERT_EQ(filled.error, "Could not write the movie (write): No space left on device")
        << "after " << filled.framesWritten << " frames";
    ASSERT_GT(filled.framesWritten, 2);
    ASSERT_NO_THROW(writer.finishAfterFailure());
    const auto probe = testing::probeMovie(path);
    ASSERT_TRUE(probe) << "the movie's index is missing";
    EXPECT_EQ(probe->width, size.width);
    EXPECT_EQ(probe->height, size.height);
    EXPECT_GT(probe->videoFrames, 0);
    EXPECT_LE(probe->videoFrames, filled.framesWritten);
    EXPECT_GT(probe->durationSeconds, 0.0);
}

TEST(MovieWriterOnAFullDisk, TheMovieOfWhatCameBeforeIsClosedAndPlays)
{
    struct Case {
        const char* name;
        MoviePictureSize size;
        std::int64_t disk;
        bool fullFromTheStart; // nothing is left once the movie has opened
    };
    const Case cases[] = {
        {"small pictures", {320, 180}, 3 << 20, false},
        // A picture of noise at 1080p takes more than all else the movie's end needs, and
        // the first one already finds the disk full.
        {"a large first picture", {1920, 1080}, 16 << 20, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        QTemporaryDir folder;
        SmallMovieDisk disk(test.disk);
        const std::string path = emptyFile(folder.path().toStdString() + "/movie.mov");
        FfmpegMovieWriter writer(30, disk);
        writer.open(path, std::nullopt, test.size);
        if (test.fullFromTheStart)
            disk.fillUpTo(0);
        const auto filled = recordUntilFull(writer, test.size);
        ASSERT_NO_FATAL_FAILURE(expectPlayableMovieOfWhatCameBefore(writer, path, filled, test.size));
        EXPECT_FALSE(std::filesystem::exists(path + ".space"));
    }
}

TEST(MovieWriterOnAFullDisk, TheMovieOfWhatCameBeforeIsClosedAndPlaysOnARealTmpfs)
{
    testing::PrivateTmpfs tmpfs(3 << 20);
    if (!tmpfs.unavailable().empty())
        GTEST_SKIP() << "no tmpfs of the test's own (" << tmpfs.unavailable()
                     << "); the scripted full disk covers the same path";
    const std::string path = emptyFile(tmpfs.path() + "/movie.mov");
    FfmpegMovieWriter writer(30);
    writer.open(path, std::nullopt, MoviePictureSize{320, 180});
    const auto filled = recordUntilFull(writer);
    ASSERT_NO_FATAL_FAILURE(expectPlayableMovieOfWhatCameBefore(writer, path, filled));
    const auto entries = std::distance(std::filesystem::directory_iterator(tmpfs.path()), {});
    EXPECT_EQ(entries, 1) << "nothing beside the movie";
}

TEST(MovieWriterOnAFullDisk, ADiskThatFailsOtherwiseOrHasNoRoomLeavesNothingToKeep)
{
    QTemporaryDir folder;
    {
        SCOPED_TRACE("a disk that stops writing altogether");
        SmallMovieDisk disk(3 << 20);
        disk.answerWhenFull(EIO);
        const std::string path = emptyFile(folder.path().toStdString() + "/broken.mov");
        FfmpegMovieWriter writer(30, disk);
        writer.open(path, std::nullopt, MoviePictureSize{320, 180});
        const auto filled = recordUntilFull(writer);
        EXPECT_EQ(filled.error, "Could not write the movie (write): Input/output error");
        EXPECT_THROW(writer.finishAfterFailure(), MovieError);
        writer.abandon();
    }
    {
        SCOPED_TRACE("no room for the movie's index from the start");
        SmallMovieDisk disk(512 * 1024);
        const std::string path = emptyFile(folder.path().toStdString() + "/none.mov");
        FfmpegMovieWriter writer(30, disk);
        try {
            writer.open(path, std::nullopt, MoviePictureSize{320, 180});
            ADD_FAILURE() << "the movie started";
        } catch (const MovieError& error) {
            EXPECT_STREQ(error.what(),
                         "Could not write the movie (keep space for the movie's index): No space left on device");
        }
    }
    {
        SCOPED_TRACE("a failure before any frame");
        const std::string path = emptyFile(folder.path().toStdString() + "/empty.mov");
        FfmpegMovieWriter writer(30);
        writer.open(path, std::nullopt, MoviePictureSize{320, 180});
        EXPECT_THROW(writer.finishAfterFailure(), MovieError);
        writer.abandon();
    }
}

TEST(MovieWriter, OpensItsEncodersAndWritesTheHeaderBeforeTheFirstFrame)
{
    QTemporaryDir folder;
    const std::string path = emptyFile(folder.path().toStdString() + "/movie.mov");
    FfmpegMovieWriter writer(60);
    writer.open(path, MovieAudioFormat{}, MoviePictureSize{1920, 1080});
    EXPECT_GT(std::filesystem::file_size(path), 0u);
    try {
        writer.finish();
        ADD_FAILURE() << "a movie without frames was finished";
    } catch (const MovieError& error) {
        EXPECT_STREQ(error.what(), "No video frames were recorded.");
    }
    writer.abandon();
}

TEST(MovieFileSink, KeepsSpaceForTheIndexAndGivesItBackWhenTheDiskFills)
{
    QTemporaryDir folder;
    const std::int64_t megabyte = 1 << 20;
    const std::int64_t kept = megabyte / 2;
    SmallMovieDisk disk(4 * megabyte);
    MovieFileSink sink(emptyFile(folder.path().toStdString() + "/movie.mov"), disk, kept);
    EXPECT_EQ(sink.keptSpace(), kept);
    EXPECT_EQ(disk.left(), 4 * megabyte - kept);

    // The index grows with the movie; the disk is asked in whole steps.
    sink.keepSpaceFor(megabyte + 5);
    EXPECT_EQ(sink.keptSpace(), 2 * megabyte);
    EXPECT_EQ(sink.error(), 0);

    // The disk fills up: the kept space goes back, and the write is made.
    std::vector<std::uint8_t> block(std::size_t(megabyte), 0x5A);
    disk.fillUpTo(megabyte / 2);
    EXPECT_EQ(sink.write(block.data(), block.size()), 0);
    EXPECT_EQ(sink.error(), ENOSPC);
    EXPECT_TRUE(sink.intact());
    EXPECT_EQ(sink.keptSpace(), 0);
    EXPECT_EQ(sink.size(), megabyte);
    sink.keepSpaceFor(4 * megabyte); // nothing more is asked of a full disk
    EXPECT_EQ(sink.keptSpace(), 0);

    // Beyond what came back the file lacks bytes.
    for (int round = 0; round < 3; ++round)
        sink.write(block.data(), block.size());
    EXPECT_FALSE(sink.intact());
    EXPECT_EQ(sink.error(), ENOSPC);
}

TEST(MovieFileSink, ADiskThatCannotKeepMoreIsNotedAsFull)
{
    QTemporaryDir folder;
    const std::int64_t kept = 512 * 1024;
    SmallMovieDisk disk(kept + 1000);
    MovieFileSink sink(emptyFile(folder.path().toStdString() + "/movie.mov"), disk, kept);
    sink.keepSpaceFor(kept + 1);
    EXPECT_EQ(sink.error(), ENOSPC);
    EXPECT_TRUE(sink.intact());
    EXPECT_EQ(sink.keptSpace(), kept) << "what is kept stays";
}

} // namespace
} // namespace vidmira::platform
