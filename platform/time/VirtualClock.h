#pragma once

#include "platform/time/Clock.h"
#include "platform/dispatch/Mutex.h"

#include <map>
#include <mutex>
#include <utility>

namespace vidmira::platform {

// Time that moves only when a test says so. advance() fires every timer that falls due,
// in deadline order, each at its own moment; work those timers post to the main thread
// runs before the next one fires when advance() is called on the main thread.
class VirtualClock final : public Clock {
public:
    // Starts well after 0, since 0 stands for "never" in the callers.
    explicit VirtualClock(double startUptime = 1000.0);

    double uptime() const override;
    std::chrono::system_clock::time_point wallNow() const override;
    TimerId schedule(double delaySeconds, std::function<void()> fire) override;
    void cancel(TimerId id) override;

    void advance(double seconds);

    // Moves only the wall clock, as a user changing the system time would.
    void shiftWallClock(double seconds);

    // Runs the main thread's posted work without moving time.
    static void drainMainThread();

    std::size_t pendingTimers() const;

private:
    // The clock is read and scheduled on from under any lock; its timers run outside this one.
    mutable threading::Mutex mutex_{"VirtualClock.mutex", threading::underAnyLock};
    double now_;
    double wallOffset_ = 0;
    std::chrono::system_clock::time_point wallStart_;
    std::map<std::pair<double, TimerId>, std::function<void()>> timers_;
    std::map<TimerId, double> deadlines_;
    TimerId nextId_ = 1;
};

} // namespace vidmira::platform
