#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/ThreadingChecks.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

using namespace vidmira;

#ifndef NDEBUG
TEST(ThreadingChecks, CatchLocksAcrossCallsAndMainThreadWorkOffTheMainThread)
{
    std::vector<std::string> broken;
    threading::setViolationHandler([&](const char* rule) { broken.emplace_back(rule); });
    threading::SnapshotLock first;
    threading::SnapshotLock second;
    {
        std::lock_guard hold(first);
        threading::expectNoLockHeld("log");
        std::lock_guard nested(second);
    }
    platform::SerialQueue queue("Vidmira.Test.Checks");
    queue.sync([] { threading::expectMainThread("publish"); });
    {
        threading::SessionQueueScope onSessionQueue;
        threading::expectMainThread("publish");
    }
    threading::expectMainThread("publish");
    threading::expectNoLockHeld("log");
    threading::setViolationHandler(nullptr);
    EXPECT_EQ(broken, (std::vector<std::string>{"call out under a snapshot lock: log", "two snapshot locks held together",
                                                "main thread only: publish", "main thread only: publish"}));
}
#endif
