#include "platform/dispatch/Condition.h"
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/ThreadingChecks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

using namespace vidmira;

#ifndef NDEBUG
namespace {

struct CollectedViolations {
    std::vector<std::string> rules;
    CollectedViolations()
    {
        threading::setViolationHandler([this](const char* rule) { rules.emplace_back(rule); });
    }
    ~CollectedViolations() { threading::setViolationHandler(nullptr); }
};

struct NestingCase {
    const char* what;
    const char* innerTakenUnder;
    std::vector<std::string> expected;
};

} // namespace

TEST(MutexChecks, NestingIsAcceptedOnlyWhereTheInnerLockDeclaresIt)
{
    const std::vector<NestingCase> cases = {
        {"undeclared", nullptr, {"lock Test.inner taken while Test.outer is held"}},
        {"declared", "Test.outer", {}},
        {"declared among others", "Test.other Test.outer", {}},
        {"a name that only starts alike", "Test.out Test.outerMost", {"lock Test.inner taken while Test.outer is held"}},
        {"under any lock", threading::underAnyLock, {}},
    };
    for (const auto& test : cases) {
        CollectedViolations violations;
        threading::Mutex outer("Test.outer");
        threading::Mutex inner("Test.inner", test.innerTakenUnder);
        {
            std::lock_guard holdOuter(outer);
            std::lock_guard holdInner(inner);
        }
        // The other way round is never declared by the inner lock's declaration.
        {
            std::lock_guard holdInner(inner);
            EXPECT_STREQ(threading::innermostLockHeld(), "Test.inner");
        }
        EXPECT_EQ(threading::innermostLockHeld(), nullptr);
        EXPECT_EQ(violations.rules, test.expected) << test.what;
    }
}

TEST(MutexChecks, CatchAReverseNestingATakingTwiceAndWaitsUnderALock)
{
    CollectedViolations violations;
    threading::Mutex outer("Test.outer");
    threading::Mutex inner("Test.inner", "Test.outer");
    threading::TimedMutex timed("Test.timed");
    threading::Condition condition;
    platform::SerialQueue queue("Vidmira.Test.Checks");
    {
        std::lock_guard holdInner(inner);
        std::lock_guard holdOuter(outer);
    }
    {
        std::lock_guard hold(timed);
        // A deadline already passed: the lock is tried once and not waited for.
        EXPECT_FALSE(timed.try_lock_until(std::chrono::steady_clock::now()));
    }
    {
        std::lock_guard holdOuter(outer);
        std::unique_lock holdInner(inner);
        condition.wait_for(holdInner, std::chrono::seconds(0));
        queue.sync([] {});
    }
    {
        // A wait under its own lock alone is the normal case; the lock is held again after it.
        std::unique_lock hold(inner);
        EXPECT_FALSE(condition.wait_for(hold, std::chrono::seconds(0), [] { return false; }));
        EXPECT_STREQ(threading::innermostLockHeld(), "Test.inner");
    }
    EXPECT_EQ(violations.rules, (std::vector<std::string>{
                                    "lock Test.outer taken while Test.inner is held",
                                    "lock taken again by the thread holding it: Test.timed",
                                    "wait on Test.inner while Test.outer is held",
                                    "wait under lock Test.inner: Vidmira.Test.Checks",
                                }));
}

TEST(MutexChecksDeathTest, AnUndeclaredNestingAbortsByDefault)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            threading::Mutex outer("Test.outer");
            threading::Mutex inner("Test.inner");
            std::lock_guard holdOuter(outer);
            std::lock_guard holdInner(inner);
        },
        "Threading rule broken: lock Test.inner taken while Test.outer is held");
}
#else
TEST(MutexChecks, ReleaseBuildsKeepOnlyTheNativeMutex)
{
    static_assert(sizeof(threading::Mutex) == sizeof(std::mutex));
    static_assert(sizeof(threading::Condition) == sizeof(std::condition_variable));
}
#endif
