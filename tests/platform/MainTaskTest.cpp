#include "platform/coro/MainTask.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/time/VirtualClock.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace vidmira::platform;

namespace {

MainTask<int> waitNinetySeconds(std::vector<double>& marks)
{
    for (int i = 0; i < 3; ++i) {
        co_await sleepFor(30.0);
        marks.push_back(processClock().uptime());
    }
    co_return 90;
}

} // namespace

TEST(MainTask, SleepsNinetySecondsOfVirtualTime)
{
    VirtualClock virtualClock;
    ScopedClock installed(virtualClock);
    std::vector<double> marks;
    std::optional<int> result;
    QCoro::connect(waitNinetySeconds(marks), qApp, [&](int value) { result = value; });
    virtualClock.advance(59.0);
    EXPECT_EQ(marks, (std::vector<double>{1030}));
    EXPECT_FALSE(result);
    virtualClock.advance(31.0);
    EXPECT_EQ(marks, (std::vector<double>{1030, 1060, 1090}));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, 90);
}

TEST(MainTask, AwaitsACompletionFromAnotherThreadAndResumesOnTheMainThread)
{
    SerialQueue worker("Vidmira.Worker");
    std::optional<std::pair<int, bool>> seen;
    auto task = [&]() -> MainTask<> {
        const int value = co_await awaitCompletion<int>([&](auto done) {
            worker.async([done] {
                done(41);
                done(99); // a second call is ignored
            });
        });
        seen = std::make_pair(value + 1, isMainThread());
    };
    auto running = task();
    worker.sync([] {});
    VirtualClock::drainMainThread();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->first, 42);
    EXPECT_TRUE(seen->second);
}

TEST(MainTask, AwaitsAVoidCompletion)
{
    bool resumed = false;
    std::function<void()> pending;
    auto task = [&]() -> MainTask<> {
        co_await awaitCompletion<void>([&](auto done) { pending = done; });
        resumed = true;
    };
    auto running = task();
    VirtualClock::drainMainThread();
    EXPECT_FALSE(resumed);
    pending();
    VirtualClock::drainMainThread();
    EXPECT_TRUE(resumed);
}
