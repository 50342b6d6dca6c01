#include "mcp/RequestQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using vidmira::mcp::RequestQueue;

TEST(RequestQueue, RunsAtMostItsBoundAtOnceAndTheRestInTurn)
{
    constexpr int bound = 4;
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    int highest = 0;
    bool open = false;
    std::vector<int> finished;

    RequestQueue queue("test.requests", bound);
    for (int i = 0; i < 10; ++i) {
        queue.async([&, i] {
            std::unique_lock lock(mutex);
            ++running;
            highest = std::max(highest, running);
            changed.notify_all();
            changed.wait(lock, [&] { return open; });
            --running;
            finished.push_back(i);
        });
    }
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return running == bound; });
        EXPECT_TRUE(finished.empty());
        open = true;
    }
    changed.notify_all();
    queue.waitUntilIdle();
    EXPECT_EQ(highest, bound);
    EXPECT_EQ(finished.size(), 10u);
}

TEST(RequestQueue, AThrowingBlockLeavesTheQueueWorking)
{
    std::atomic<int> ran{0};
    RequestQueue queue("test.requests", 1);
    queue.async([] { throw std::runtime_error("boom"); });
    queue.async([&] { ++ran; });
    queue.waitUntilIdle();
    EXPECT_EQ(ran, 1);
}
