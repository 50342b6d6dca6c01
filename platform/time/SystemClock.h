#pragma once

#include "platform/time/Clock.h"
#include "platform/dispatch/Condition.h"

#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace vidmira::platform {

// The real clock: CLOCK_MONOTONIC for uptime, the system clock for wall time, and one
// timer thread, started on first use, that fires scheduled calls at their deadlines.
class SystemClock final : public Clock {
public:
    SystemClock() = default;
    ~SystemClock() override;

    double uptime() const override;
    std::chrono::system_clock::time_point wallNow() const override;
    TimerId schedule(double delaySeconds, std::function<void()> fire) override;
    void cancel(TimerId id) override;

private:
    void run();

    // The clock is read and scheduled on from under any lock; its timers run outside this one.
    threading::Mutex mutex_{"SystemClock.mutex", threading::underAnyLock};
    threading::Condition wake_;
    // Ordered by deadline, then by id, so equal deadlines fire in scheduling order.
    std::map<std::pair<double, TimerId>, std::function<void()>> timers_;
    std::map<TimerId, double> deadlines_;
    TimerId nextId_ = 1;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace vidmira::platform
