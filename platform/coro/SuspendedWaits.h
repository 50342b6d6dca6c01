#pragma once

#include "platform/time/Clock.h"

#include <atomic>
#include <coroutine>
#include <cstddef>
#include <memory>
#include <stdexcept>

namespace vidmira::platform {

// What a co_await of the waits in platform/coro throws once the program has ended them:
// the coroutine unwinds, its frame and what it holds are released, and whoever awaited it
// learns it ended.
class WaitsEnded : public std::runtime_error {
public:
    WaitsEnded()
        : std::runtime_error("The application is quitting.")
    {
    }
};

// Resumes every coroutine still suspended in one of those waits (a sleep, a completion, an
// interruptible wait) with WaitsEnded, and makes every wait begun later throw it at once, so
// that no request is left suspended when the application object goes. A wait whose answer
// already came resumes normally on its turn of the loop. For the end of the program; main
// thread.
void endSuspendedWaits();

// How many coroutines are suspended in those waits, including those whose resumption is
// posted to the main thread but has not run yet.
std::size_t suspendedWaitCount();

// Lets waits suspend again after endSuspendedWaits; for tests that end waits and go on.
void allowWaitsAgainForTesting();

namespace detail {

// One coroutine suspended in a wait. Whoever claims it first (the awaited answer, or the end
// of the waits) resumes it; the other finds it claimed and does nothing.
struct SuspendedWait {
    std::coroutine_handle<> handle;
    std::atomic<bool> claimed{false};
    // Set by endSuspendedWaits before it resumes the coroutine: its co_await throws.
    bool ended = false;
    // The process clock's timer that would resume it; cancelled when the wait is ended.
    TimerId timer = 0;

    bool claim() { return !claimed.exchange(true); }
};

bool waitsHaveEnded();
// Records the wait until it is resumed; main thread, in await_suspend.
void enlist(const std::shared_ptr<SuspendedWait>& wait);
// Forgets the wait and resumes its coroutine; main thread, by whoever claimed it.
void resume(const std::shared_ptr<SuspendedWait>& wait);

} // namespace detail

} // namespace vidmira::platform
