#include "platform/time/MainTimer.h"
#include "platform/time/VirtualClock.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vidmira::platform;

TEST(MainTimer, RepeatsUntilStoppedAndTicksOnTheMainThread)
{
    VirtualClock clock;
    ScopedClock installed(clock);
    MainTimer timer;
    std::vector<double> ticks;
    timer.start(1.0, true, [&] { ticks.push_back(clock.uptime()); });
    clock.advance(3.5);
    EXPECT_EQ(ticks, (std::vector<double>{1001, 1002, 1003}));
    timer.stop();
    EXPECT_FALSE(timer.isActive());
    clock.advance(5);
    EXPECT_EQ(ticks.size(), 3u);
}

TEST(MainTimer, OneShotAndRestartFromInsideATick)
{
    VirtualClock clock;
    ScopedClock installed(clock);
    MainTimer timer;
    int ticks = 0;
    timer.start(2.0, false, [&] {
        ++ticks;
        if (ticks == 1)
            timer.start(0.5, false, [&] { ++ticks; });
    });
    clock.advance(1.9);
    EXPECT_EQ(ticks, 0);
    clock.advance(0.2);
    EXPECT_EQ(ticks, 1);
    EXPECT_TRUE(timer.isActive());
    clock.advance(0.5);
    EXPECT_EQ(ticks, 2);
    EXPECT_FALSE(timer.isActive());
}

TEST(MainTimer, DestroyedTimerNeverTicks)
{
    VirtualClock clock;
    ScopedClock installed(clock);
    int ticks = 0;
    {
        MainTimer timer;
        timer.start(1.0, true, [&] { ++ticks; });
    }
    clock.advance(3);
    EXPECT_EQ(ticks, 0);
}
