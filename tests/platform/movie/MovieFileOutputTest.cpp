// The recording output with a scripted writer: how a failure on the way ends the recording,
// and how frames wait for a stalled encoder.
#include "platform/movie/MovieFileOutput.h"
#include "platform/video/FourCharCode.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace vidmira::platform {
namespace {

// What the scripted writer does and what it was asked.
struct WriterScript {
    std::mutex mutex;
    std::vector<std::string> calls;          // every call but the frames, in order
    std::optional<MoviePictureSize> openedWith;
    int framesTaken = 0;
    int failingFrame = -1;                   // the frame (counted from 0) that throws
    int failingAudioBlock = -1;              // the same for blocks of sound
    int audioBlocks = 0;
    bool finishFails = false;
    bool writtenPartCanBeFinished = true;
    // When set, the first frame waits for it, as an encoder that stalls; entered is set
    // when that frame has reached the writer.
    std::shared_future<void> stall;
    std::promise<void> entered;

    void note(const std::string& call)
    {
        std::lock_guard lock(mutex);
        calls.push_back(call);
    }
};

class ScriptedWriter final : public MovieWriter {
public:
    explicit ScriptedWriter(std::shared_ptr<WriterScript> script) : script_(std::move(script)) {}

    void open(const std::string&, std::optional<MovieAudioFormat>, std::optional<MoviePictureSize> picture) override
    {
        script_->note("open");
        std::lock_guard lock(script_->mutex);
        script_->openedWith = picture;
    }
    void writeVideoFrame(const VideoFrame&, double) override
    {
        int index;
        {
            std::lock_guard lock(script_->mutex);
            index = script_->framesTaken++;
        }
        if (index == 0 && script_->stall.valid()) {
            script_->entered.set_value();
            script_->stall.wait();
        }
        if (index == script_->failingFrame)
            throw MovieError("the encoder broke");
    }
    void writeAudio(const float*, std::size_t) override
    {
        if (script_->audioBlocks++ == script_->failingAudioBlock)
            throw MovieError("the sound encoder broke");
    }
    void finish() override
    {
        script_->note("finish");
        if (script_->finishFails)
            throw MovieError("the disk filled up at the end");
    }
    void finishAfterFailure() override
    {
        script_->note("finishAfterFailure");
        if (!script_->writtenPartCanBeFinished)
            throw MovieError("nothing to keep");
    }
    void abandon() override { script_->note("abandon"); }

private:
    std::shared_ptr<WriterScript> script_;
};

struct FinishReport {
    std::mutex mutex;
    int count = 0;
    std::optional<std::string> error;
    bool complete = false;
};

class RecordingOutput : public ::testing::Test {
protected:
    QTemporaryDir folder;
    std::shared_ptr<WriterScript> script = std::make_shared<WriterScript>();
    std::shared_ptr<FinishReport> report = std::make_shared<FinishReport>();
    MovieFileOutput output{[this](double) { return std::make_unique<ScriptedWriter>(script); }};
    int delivered = 0;

    void start()
    {
        MovieFileOutput::Delegate delegate;
        delegate.didFinish = [report = report](const std::string&, const std::optional<std::string>& error,
                                               bool complete) {
            std::lock_guard lock(report->mutex);
            ++report->count;
            report->error = error;
            report->complete = complete;
        };
        output.startRecording((folder.path() + "/movie.mov").toStdString(), std::move(delegate));
        output.waitUntilIdle();
    }
    void deliver(int count, int width = 64)
    {
        for (int index = 0; index < count; ++index) {
            auto frame = VideoFrame::allocate(width, 64, pixelformat::bgra, std::size_t(width) * 4);
            frame->setPresentationTime(delivered++ / 60.0);
            output.deliver(std::move(frame));
        }
    }
    std::vector<std::string> calls()
    {
        std::lock_guard lock(script->mutex);
        return script->calls;
    }
};

TEST_F(RecordingOutput, AFailureOnTheWayEndsTheRecordingAtOnceAndKeepsWhatCameBeforeWhenItCan)
{
    struct Case {
        const char* name;
        int failingFrame;
        int failingAudioBlock;
        bool finishFails;          // only at the stop
        bool writtenPartCanBeFinished;
        const char* error;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"a frame fails, the movie closes", 3, -1, false, true, "the encoder broke", {"open", "finishAfterFailure"}},
        {"a frame fails, nothing to keep", 3, -1, false, false, "the encoder broke",
         {"open", "finishAfterFailure", "abandon"}},
        {"the sound fails", -1, 1, false, true, "the sound encoder broke", {"open", "finishAfterFailure"}},
        {"the end fails", -1, -1, true, true, "the disk filled up at the end", {"open", "finish", "finishAfterFailure"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        script = std::make_shared<WriterScript>();
        script->failingFrame = test.failingFrame;
        script->failingAudioBlock = test.failingAudioBlock;
        script->finishFails = test.finishFails;
        script->writtenPartCanBeFinished = test.writtenPartCanBeFinished;
        report = std::make_shared<FinishReport>();
        QFile::remove(folder.path() + "/movie.mov");
        output.setAudioFormat(MovieAudioFormat{});
        start();
        const float sound[2 * 8] = {};
        for (int round = 0; round < 5; ++round) {
            deliver(1);
            output.appendAudio(sound, 8);
            output.waitUntilIdle();
        }
        if (test.finishFails) {
            EXPECT_TRUE(output.isRecording());
            output.stopRecording();
            output.waitUntilIdle();
        }
        EXPECT_FALSE(output.isRecording()) << "the failure itself ends the recording";
        std::lock_guard lock(report->mutex);
        EXPECT_EQ(report->count, 1);
        EXPECT_EQ(report->error, test.error);
        EXPECT_EQ(report->complete, test.writtenPartCanBeFinished);
        EXPECT_EQ(calls(), test.calls);
        if (test.failingFrame >= 0) {
            std::lock_guard scriptLock(script->mutex);
            EXPECT_EQ(script->framesTaken, test.failingFrame + 1) << "nothing more goes into a failed file";
        }
        output.stopRecording(); // finds nothing to stop
        output.waitUntilIdle();
        EXPECT_EQ(report->count, 1);
    }
}

TEST_F(RecordingOutput, TheEncoderIsReadyBeforeTheFirstFrame)
{
    output.setPictureSize(MoviePictureSize{1920, 1080});
    start();
    EXPECT_EQ(calls(), std::vector<std::string>{"open"});
    ASSERT_TRUE(script->openedWith);
    EXPECT_EQ(script->openedWith->width, 1920);
    EXPECT_EQ(script->openedWith->height, 1080);
    output.stopRecording();
    output.waitUntilIdle();
}

TEST_F(RecordingOutput, FramesWaitOutAStalledEncoderUpToTheirBound)
{
    struct Case {
        const char* name;
        std::size_t waitingFrames; // the bound, in frames of the test's size
        std::uint64_t dropped;
    };
    // One frame in the stalled encoder, 30 behind it.
    const Case cases[] = {{"the usual bound", 0, 0}, {"room for five", 5, 25}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        script = std::make_shared<WriterScript>();
        std::promise<void> release;
        script->stall = release.get_future().share();
        const std::uint64_t droppedBefore = output.droppedFrameCount();
        if (test.waitingFrames)
            output.setMaximumWaitingBytes(test.waitingFrames * 64 * 64 * 4);
        QFile::remove(folder.path() + "/movie.mov");
        start();
        deliver(1);
        script->entered.get_future().wait();
        deliver(30);
        release.set_value();
        output.waitUntilIdle();
        EXPECT_EQ(output.droppedFrameCount() - droppedBefore, test.dropped);
        EXPECT_EQ(output.writtenFrameCount(), 31 - test.dropped);
        output.stopRecording();
        output.waitUntilIdle();
    }
    EXPECT_EQ(MovieFileOutput::maximumWaitingFrameBytes / (1920 * 1080 * 4), 32u) << "half a second of 1080p60";
}

} // namespace
} // namespace vidmira::platform
