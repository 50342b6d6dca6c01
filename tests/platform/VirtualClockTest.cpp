#include "platform/dispatch/MainThread.h"
#include "platform/time/VirtualClock.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vidmira::platform;

TEST(VirtualClock, FiresDueTimersInDeadlineOrderEachAtItsOwnMoment)
{
    VirtualClock clock(500.0);
    std::vector<std::pair<int, double>> fired;
    clock.schedule(3.0, [&] { fired.emplace_back(3, clock.uptime()); });
    clock.schedule(1.0, [&] { fired.emplace_back(1, clock.uptime()); });
    clock.schedule(1.0, [&] { fired.emplace_back(11, clock.uptime()); });
    const TimerId cancelled = clock.schedule(2.0, [&] { fired.emplace_back(2, clock.uptime()); });
    clock.cancel(cancelled);
    clock.advance(2.5);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0], std::make_pair(1, 501.0));
    EXPECT_EQ(fired[1], std::make_pair(11, 501.0));
    EXPECT_DOUBLE_EQ(clock.uptime(), 502.5);
    clock.advance(0.5);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[2], std::make_pair(3, 503.0));
}

TEST(VirtualClock, TimersScheduledWhileAdvancingFireInTheSameAdvance)
{
    VirtualClock clock;
    std::vector<double> ticks;
    std::function<void()> tick = [&] {
        ticks.push_back(clock.uptime());
        if (ticks.size() < 5)
            clock.schedule(1.0, tick);
    };
    clock.schedule(1.0, tick);
    clock.advance(10.0);
    EXPECT_EQ(ticks, (std::vector<double>{1001, 1002, 1003, 1004, 1005}));
}

TEST(VirtualClock, MainThreadWorkPostedByATimerRunsBeforeTheNextTimer)
{
    VirtualClock clock;
    std::vector<std::string> events;
    clock.schedule(1.0, [&] { postToMain([&] { events.push_back("main@" + std::to_string(int(clock.uptime()))); }); });
    clock.schedule(2.0, [&] { events.push_back("timer@" + std::to_string(int(clock.uptime()))); });
    clock.advance(3.0);
    EXPECT_EQ(events, (std::vector<std::string>{"main@1001", "timer@1002"}));
}

TEST(VirtualClock, WallClockCanMoveAlone)
{
    VirtualClock clock;
    const auto before = clock.wallNow();
    clock.shiftWallClock(-3600);
    EXPECT_DOUBLE_EQ(clock.uptime(), 1000.0);
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(before - clock.wallNow()).count(), 3600);
}
