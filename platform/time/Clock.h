#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace vidmira::platform {

using TimerId = std::uint64_t;

// The one source of time for the whole program. Durations, timeouts and "seconds since"
// use the monotonic uptime; wall time is only for time stamps shown or sent. Tests swap in
// a VirtualClock so that long timelines run without sleeping.
class Clock {
public:
    virtual ~Clock() = default;

    // Seconds on a monotonic clock as a double. Callers keep 0 to mean "never", so a
    // time read from here is a real moment even when it happens to be small.
    virtual double uptime() const = 0;

    virtual std::chrono::system_clock::time_point wallNow() const = 0;

    // Calls fire once, no earlier than delaySeconds from now, from the clock's own timer
    // thread (or from the thread that advances a virtual clock). fire must only hand work
    // on (to a queue or the main thread); it must not block.
    virtual TimerId schedule(double delaySeconds, std::function<void()> fire) = 0;

    // Cancelling a timer that already fired or never existed does nothing.
    virtual void cancel(TimerId id) = 0;
};

// The process-wide clock: the system clock unless a test installed another.
Clock& processClock();

// Installs a clock for the process (nullptr restores the system clock). Meant for tests,
// before the threads that read the clock start.
void setClock(Clock* replacement);

class ScopedClock {
public:
    explicit ScopedClock(Clock& replacement) { setClock(&replacement); }
    ~ScopedClock() { setClock(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

} // namespace vidmira::platform
