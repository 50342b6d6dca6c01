#include "display/render/FrameScheduler.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vidmira {
namespace {

// Plays the capture thread and the render thread in one: posted drains are collected and
// run when the test says so, and a frame is "the newest" by its number.
struct SchedulerHarness {
    FrameScheduler scheduler;
    int newestFrame = 0;
    int postedDrains = 0;
    std::vector<int> drawnFrames;
    std::function<void()> duringDraw;

    void deliver(int frame)
    {
        if (!scheduler.accepting())
            return;
        newestFrame = frame;
        if (scheduler.frameStored().postDrain)
            ++postedDrains;
    }
    void runDrain()
    {
        --postedDrains;
        scheduler.drain([this] {
            drawnFrames.push_back(newestFrame);
            if (auto body = std::exchange(duringDraw, nullptr))
                body();
        });
    }
};

TEST(FrameSchedulerTest, TenFramesDuringOneDrawGiveOneMoreDrawOfTheTenth)
{
    SchedulerHarness h;
    h.deliver(0);
    ASSERT_EQ(h.postedDrains, 1);
    h.duringDraw = [&h] {
        for (int frame = 1; frame <= 10; ++frame)
            h.deliver(frame);
    };
    h.runDrain();
    EXPECT_EQ(h.drawnFrames, (std::vector<int>{0, 10}));
    EXPECT_EQ(h.postedDrains, 0) << "frames during a running drain post nothing";
}

TEST(FrameSchedulerTest, AFrameAfterTheDrainEndedSchedulesANewOne)
{
    SchedulerHarness h;
    h.deliver(1);
    h.runDrain();
    h.deliver(2);
    EXPECT_EQ(h.postedDrains, 1);
    h.runDrain();
    EXPECT_EQ(h.drawnFrames, (std::vector<int>{1, 2}));
}

TEST(FrameSchedulerTest, NothingIsTakenInOrDrawnAfterStop)
{
    SchedulerHarness h;
    h.deliver(1);
    h.duringDraw = [&h] {
        h.scheduler.stop();
        h.deliver(2);
    };
    h.runDrain();
    EXPECT_EQ(h.drawnFrames, (std::vector<int>{1}));
    EXPECT_EQ(h.newestFrame, 1) << "a frame after stop is not stored";
    h.deliver(3);
    EXPECT_EQ(h.postedDrains, 0);
    EXPECT_TRUE(h.scheduler.isStopped());
}

TEST(FrameSchedulerTest, PauseHoldsDrawingAndResumeTakesFramesAgain)
{
    SchedulerHarness h;
    h.scheduler.pause();
    h.deliver(1);
    EXPECT_EQ(h.postedDrains, 0);
    h.scheduler.resume();
    h.deliver(2);
    h.runDrain();
    EXPECT_EQ(h.drawnFrames, (std::vector<int>{2}));
    h.scheduler.stop();
    h.scheduler.resume();
    EXPECT_FALSE(h.scheduler.accepting()) << "stop is for good";
}

} // namespace
} // namespace vidmira
