#include "platform/coro/InterruptibleWait.h"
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

namespace {

// How a coroutine's wait ended: resumed with a value, or with WaitsEnded thrown.
struct WaitOutcome {
    bool resumed = false;
    bool ended = false;
    int value = 0;
};

template <typename Awaitable>
MainTask<> await(Awaitable awaitable, WaitOutcome& outcome)
{
    try {
        if constexpr (std::is_void_v<decltype(awaitable.await_resume())>)
            co_await awaitable;
        else
            outcome.value = co_await awaitable;
        outcome.resumed = true;
    } catch (const WaitsEnded&) {
        outcome.ended = true;
    }
}

class SuspendedWaitsTest : public ::testing::Test {
protected:
    ~SuspendedWaitsTest() override { allowWaitsAgainForTesting(); }

    VirtualClock clock;
    ScopedClock installed{clock};
};

} // namespace

TEST_F(SuspendedWaitsTest, EndingTheWaitsResumesEveryKindOfWaitWithWaitsEnded)
{
    std::function<void(int)> answerLater;
    InterruptibleWait interruptible;
    WaitOutcome slept, completed, interruptedSleep;
    auto sleeping = await(sleepFor(30.0), slept);
    auto completing = await(awaitCompletion<int>([&](auto done) { answerLater = done; }), completed);
    auto pausing = await(interruptible.sleep(30.0), interruptedSleep);
    EXPECT_EQ(suspendedWaitCount(), 3u);

    endSuspendedWaits();
    for (const WaitOutcome* outcome : {&slept, &completed, &interruptedSleep}) {
        EXPECT_TRUE(outcome->ended);
        EXPECT_FALSE(outcome->resumed);
    }
    EXPECT_EQ(suspendedWaitCount(), 0u);

    // What would have resumed them comes later and is ignored.
    answerLater(7);
    clock.advance(31.0);
    VirtualClock::drainMainThread();
    EXPECT_FALSE(completed.resumed);
    EXPECT_FALSE(slept.resumed);

    // A wait begun after the end throws at once.
    WaitOutcome late;
    auto starting = await(sleepFor(1.0), late);
    EXPECT_TRUE(late.ended);
    EXPECT_EQ(suspendedWaitCount(), 0u);
}

TEST_F(SuspendedWaitsTest, AWaitWhoseAnswerCameBeforeTheEndResumesWithIt)
{
    std::function<void(int)> answer;
    WaitOutcome outcome;
    auto waiting = await(awaitCompletion<int>([&](auto done) { answer = done; }), outcome);
    answer(41);
    endSuspendedWaits();
    EXPECT_EQ(suspendedWaitCount(), 1u) << "its resumption is on its way to the main thread";
    VirtualClock::drainMainThread();
    EXPECT_TRUE(outcome.resumed);
    EXPECT_EQ(outcome.value, 41);
    EXPECT_EQ(suspendedWaitCount(), 0u);
}
