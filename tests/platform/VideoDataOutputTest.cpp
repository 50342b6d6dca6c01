#include "platform/dispatch/SerialQueue.h"
#include "platform/video/CaptureSessionPreset.h"
#include "platform/video/CaptureSystem.h"
#include "platform/video/ColorTags.h"
#include "platform/video/VideoDataOutput.h"

#include <gtest/gtest.h>

#include <future>
#include <vector>

using namespace vidmira::platform;

namespace {

FramePtr frameOfWidth(int width)
{
    return VideoFrame::allocate(width, 2, pixelformat::bgra, std::size_t(width) * 4);
}

// Holds the queue busy until release() so that frames pile up behind it.
struct BlockedQueue {
    std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>("Vidmira.Test.Output");
    std::promise<void> gate;
    BlockedQueue()
    {
        queue->async([future = gate.get_future().share()] { future.wait(); });
    }
    void release()
    {
        gate.set_value();
        queue->sync([] {});
    }
};

} // namespace

TEST(VideoDataOutput, ASlowConsumerSeesOnlyTheNewestFrame)
{
    BlockedQueue blocked;
    std::vector<int> seen;
    VideoDataOutput output;
    output.setFrameHandler([&](const FramePtr& frame) { seen.push_back(frame->width()); }, blocked.queue);

    for (int width : {1, 2, 3})
        output.deliver(frameOfWidth(width));
    blocked.release();

    EXPECT_EQ(seen, std::vector<int>{3});
    EXPECT_EQ(output.discardedFrameCount(), 2u);

    output.deliver(frameOfWidth(4));
    blocked.queue->sync([] {});
    EXPECT_EQ(seen, (std::vector<int>{3, 4}));
}

TEST(VideoDataOutput, KeepsEveryFrameWhenLateFramesAreNotDiscarded)
{
    BlockedQueue blocked;
    std::vector<int> seen;
    VideoDataOutput output;
    output.setAlwaysDiscardsLateFrames(false);
    output.setFrameHandler([&](const FramePtr& frame) { seen.push_back(frame->width()); }, blocked.queue);

    for (int width : {1, 2, 3})
        output.deliver(frameOfWidth(width));
    blocked.release();

    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(output.discardedFrameCount(), 0u);
}

TEST(VideoDataOutput, FramesWaitInOrderOnlyUpToTheirBound)
{
    BlockedQueue blocked;
    std::vector<int> seen;
    VideoDataOutput output;
    output.setAlwaysDiscardsLateFrames(false);
    output.setMaximumWaitingBytes(2 * frameOfWidth(3)->byteSize());
    output.setFrameHandler([&](const FramePtr& frame) { seen.push_back(frame->width()); }, blocked.queue);

    // Two fit; the third and a larger fourth are turned away; one larger than the bound
    // still goes when nothing waits.
    for (int width : {3, 3, 3, 4})
        output.deliver(frameOfWidth(width));
    blocked.release();
    output.deliver(frameOfWidth(9));
    blocked.queue->sync([] {});

    EXPECT_EQ(seen, (std::vector<int>{3, 3, 9}));
    EXPECT_EQ(output.discardedFrameCount(), 2u);
}

TEST(VideoDataOutput, DropsFramesWithoutAConsumerAndAsksForBGRA)
{
    VideoDataOutput output;
    EXPECT_EQ(output.pixelFormat(), pixelformat::bgra);
    EXPECT_TRUE(output.alwaysDiscardsLateFrames());
    EXPECT_EQ(output.kind(), CaptureOutput::Kind::videoData);
    output.deliver(frameOfWidth(1)); // nowhere to go; must not crash
}

TEST(MediaDuration, ComparesTheSpanNotTheFraction)
{
    EXPECT_EQ((MediaDuration{1, 30}), (MediaDuration{2, 60}));
    EXPECT_NE((MediaDuration{1001, 30000}), (MediaDuration{1, 30}));
    EXPECT_EQ(MediaDuration::fromSeconds(1.0 / 59.94, 1000000), (MediaDuration{16683, 1000000}));
    const auto range = FrameRateRange::fromDurations({1, 60}, {1, 1});
    EXPECT_DOUBLE_EQ(range.maxFrameRate, 60.0);
    EXPECT_DOUBLE_EQ(range.minFrameRate, 1.0);
}
