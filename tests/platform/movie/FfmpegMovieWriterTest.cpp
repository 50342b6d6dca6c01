// The movie writer on disks that fill up: a scripted one that works everywhere, and a real
// tmpfs where the test may mount one.
#include "platform/movie/FfmpegMovieWriter.h"
#include "platform/movie/MovieFileSink.h"
#include "platform/video/FourCharCode.h"
#include "tests/capture/recording/MovieProbe.h"
#include "tests/fakes/SmallMovieDisk.h"
#include "tests/support/PrivateTmpfs.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cerrno>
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
    FramePtr next()
    {
        auto frame = VideoFrame::allocate(320, 180, pixelformat::bgra, 320 * 4);
        std::uint8_t* pixels = frame->mutablePlane(0);
        for (std::size_t at = 0; at < frame->byteSize(); ++at)
            pixels[at] = std::uint8_t(random_());
        frame->setPresentationTime(count_++ / 30.0);
        return frame;
    }

private:
    std::mt19937 random_{11};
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
FilledUp recordUntilFull(MovieWriter& writer, int limit = 400)
{
    NoiseFrames frames;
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

void expectPlayableMovieOfWhatCameBefore(MovieWriter& writer, const std::string& path, const FilledUp& filled)
{
    ASSERT_EQ(filled.error, "Could not write the movie (write): No space left on device")
        << "after " << filled.framesWritten << " frames";
    ASSERT_GT(filled.framesWritten, 2);
    ASSERT_NO_THROW(writer.finishAfterFailure());
    const auto probe = testing::probeMovie(path);
    ASSERT_TRUE(probe) << "the movie's index is missing";
    EXPECT_EQ(probe->width, 320);
    EXPECT_EQ(probe->height, 180);
    EXPECT_GT(probe->videoFrames, 0);
    EXPECT_LE(probe->videoFrames, filled.framesWritten);
    EXPECT_GT(probe->durationSeconds, 0.0);
}

TEST(MovieWriterOnAFullDisk, TheMovieOfWhatCameBeforeIsClosedAndPlays)
{
    QTemporaryDir folder;
    SmallMovieDisk disk(3 << 20);
    const std::string path = emptyFile(folder.path().toStdString() + "/movie.mov");
    FfmpegMovieWriter writer(30, disk);
    writer.open(path, std::nullopt, MoviePictureSize{320, 180});
    const auto filled = recordUntilFull(writer);
    ASSERT_NO_FATAL_FAILURE(expectPlayableMovieOfWhatCameBefore(writer, path, filled));
    EXPECT_FALSE(std::filesystem::exists(path + ".space"));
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
        SmallMovieDisk disk(MovieFileSink::initialKeptSpace - 1);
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
    SmallMovieDisk disk(4 * megabyte);
    MovieFileSink sink(emptyFile(folder.path().toStdString() + "/movie.mov"), disk);
    EXPECT_EQ(sink.keptSpace(), MovieFileSink::initialKeptSpace);
    EXPECT_EQ(disk.left(), 4 * megabyte - MovieFileSink::initialKeptSpace);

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
    SmallMovieDisk disk(MovieFileSink::initialKeptSpace + 1000);
    MovieFileSink sink(emptyFile(folder.path().toStdString() + "/movie.mov"), disk);
    sink.keepSpaceFor(MovieFileSink::initialKeptSpace + 1);
    EXPECT_EQ(sink.error(), ENOSPC);
    EXPECT_TRUE(sink.intact());
    EXPECT_EQ(sink.keptSpace(), MovieFileSink::initialKeptSpace) << "what is kept stays";
}

} // namespace
} // namespace vidmira::platform
