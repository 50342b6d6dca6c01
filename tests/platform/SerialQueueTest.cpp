#include "platform/dispatch/SerialQueue.h"
#include "platform/log/PlatformLog.h"
#include "platform/time/VirtualClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

using namespace vidmira::platform;

TEST(SerialQueue, RunsWorkInOrderOnItsOwnThread)
{
    SerialQueue queue("Vidmira.Test");
    std::vector<int> order;
    for (int i = 0; i < 100; ++i)
        queue.async([&order, i] { order.push_back(i); });
    queue.sync([] {});
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_FALSE(queue.isCurrent());
    EXPECT_TRUE(queue.sync([&queue] { return queue.isCurrent(); }));
    EXPECT_EQ(queue.label(), "Vidmira.Test");
}

TEST(SerialQueue, SyncOnItsOwnQueueRunsInPlaceAndReturnsTheValue)
{
    SerialQueue queue("Vidmira.Test");
    const int value = queue.sync([&queue] { return queue.sync([] { return 42; }) + 1; });
    EXPECT_EQ(value, 43);
}

TEST(SerialQueue, SyncPassesExceptionsToTheCaller)
{
    SerialQueue queue("Vidmira.Test");
    EXPECT_THROW(queue.sync([]() -> int { throw std::runtime_error("boom"); }), std::runtime_error);
    // The queue keeps working afterwards.
    EXPECT_EQ(queue.sync([] { return 7; }), 7);
}

TEST(SerialQueue, AsyncExceptionIsLoggedAndTheQueueGoesOn)
{
    std::mutex mutex;
    std::vector<std::string> lines;
    setLogSink([&](const std::string& message, std::string_view, int) {
        std::lock_guard lock(mutex);
        lines.push_back(message);
    });
    SerialQueue queue("Vidmira.Test");
    queue.async([] { throw std::runtime_error("bad frame"); });
    queue.async([] { throw 5; });
    EXPECT_EQ(queue.sync([] { return 1; }), 1);
    setLogSink(nullptr);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Work on queue Vidmira.Test failed: bad frame");
    EXPECT_EQ(lines[1], "Work on queue Vidmira.Test failed with an unknown exception.");
}

TEST(SerialQueue, AsyncAfterFollowsTheProcessClock)
{
    VirtualClock clock;
    ScopedClock installed(clock);
    SerialQueue queue("Vidmira.Test");
    std::atomic<int> ran{0};
    queue.asyncAfter(2.0, [&] { ran = 2; });
    queue.asyncAfter(1.0, [&] { ran = 1; });
    clock.advance(0.5);
    queue.sync([] {});
    EXPECT_EQ(ran.load(), 0);
    clock.advance(0.5);
    queue.sync([] {});
    EXPECT_EQ(ran.load(), 1);
    clock.advance(1.0);
    queue.sync([] {});
    EXPECT_EQ(ran.load(), 2);
}

TEST(SerialQueue, DestructionRunsQueuedWorkFirst)
{
    std::atomic<int> count{0};
    {
        SerialQueue queue("Vidmira.Test");
        for (int i = 0; i < 50; ++i)
            queue.async([&] { ++count; });
    }
    EXPECT_EQ(count.load(), 50);
}

TEST(SerialQueue, DelayedWorkForADestroyedQueueIsDropped)
{
    VirtualClock clock;
    ScopedClock installed(clock);
    bool ran = false;
    {
        SerialQueue queue("Vidmira.Test");
        queue.asyncAfter(1.0, [&] { ran = true; });
    }
    clock.advance(2.0);
    EXPECT_FALSE(ran);
}

TEST(SerialQueue, WhatWorkHoldsIsLetGoBeforeTheQueueLocksAgain)
{
    // An object held by work whose end queues more work on the same queue, as the last
    // reference to a part does when it hands its farewell on.
    struct QueuesMoreWhenItEnds {
        QueuesMoreWhenItEnds(SerialQueue* q, std::promise<void>* r) : queue(q), ran(r) {}
        QueuesMoreWhenItEnds(const QueuesMoreWhenItEnds&) = delete;
        QueuesMoreWhenItEnds& operator=(const QueuesMoreWhenItEnds&) = delete;
        SerialQueue* queue;
        std::promise<void>* ran;
        ~QueuesMoreWhenItEnds()
        {
            queue->async([ran = ran] { ran->set_value(); });
        }
    };
    std::promise<void> ran;
    auto* queue = new SerialQueue("Vidmira.Test");
    queue->async([held = std::make_shared<QueuesMoreWhenItEnds>(queue, &ran)] {});
    // Left undestroyed on failure: its thread would be stuck on its own lock.
    ASSERT_EQ(ran.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    delete queue;
}

TEST(SerialQueue, AQueueWhoseLastOwnerIsItsOwnFinishedWorkEnds)
{
    // The work's closure holds the last reference to its queue: the queue goes when the
    // closure does, on its own thread, which must not hold the queue's lock then.
    struct LastOwner {
        LastOwner(std::shared_ptr<SerialQueue> owned, std::promise<void>& signal) : queue(std::move(owned)), gone(&signal) {}
        LastOwner(const LastOwner&) = delete;
        LastOwner& operator=(const LastOwner&) = delete;
        std::shared_ptr<SerialQueue> queue;
        std::promise<void>* gone;
        ~LastOwner()
        {
            queue.reset();
            gone->set_value();
        }
    };
    std::promise<void> gone;
    auto future = gone.get_future();
    {
        auto queue = std::make_shared<SerialQueue>("Vidmira.Test.SelfOwned");
        SerialQueue& target = *queue;
        auto owner = std::make_shared<LastOwner>(std::move(queue), gone);
        target.async([owner = std::move(owner)] {});
    }
    EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}
