#pragma once

#include "platform/dispatch/Mutex.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <type_traits>
#include <utility>

namespace vidmira::threading {

// A condition variable paired with threading::Mutex. It waits on the native mutex, so it
// costs what std::condition_variable costs; in debug builds the mutex is recorded as free
// while the thread sleeps, and a wait while another lock is held is a broken rule.
class Condition {
public:
    void notify_one() noexcept { native_.notify_one(); }
    void notify_all() noexcept { native_.notify_all(); }

    void wait(std::unique_lock<Mutex>& lock)
    {
        suspend(lock, [this](std::unique_lock<std::mutex>& inner) {
            native_.wait(inner);
            return true;
        });
    }

    template <typename Predicate>
    void wait(std::unique_lock<Mutex>& lock, Predicate ready)
    {
        while (!ready())
            wait(lock);
    }

    template <typename Clock, typename Duration>
    std::cv_status wait_until(std::unique_lock<Mutex>& lock, const std::chrono::time_point<Clock, Duration>& deadline)
    {
        return suspend(lock, [this, &deadline](std::unique_lock<std::mutex>& inner) {
            return native_.wait_until(inner, deadline);
        });
    }

    template <typename Clock, typename Duration, typename Predicate>
    bool wait_until(std::unique_lock<Mutex>& lock, const std::chrono::time_point<Clock, Duration>& deadline,
                    Predicate ready)
    {
        while (!ready()) {
            if (wait_until(lock, deadline) == std::cv_status::timeout)
                return ready();
        }
        return true;
    }

    template <typename Rep, typename Period>
    std::cv_status wait_for(std::unique_lock<Mutex>& lock, const std::chrono::duration<Rep, Period>& wait)
    {
        return wait_until(lock, std::chrono::steady_clock::now()
                                    + std::chrono::duration_cast<std::chrono::steady_clock::duration>(wait));
    }

    template <typename Rep, typename Period, typename Predicate>
    bool wait_for(std::unique_lock<Mutex>& lock, const std::chrono::duration<Rep, Period>& wait, Predicate ready)
    {
        return wait_until(lock,
                          std::chrono::steady_clock::now()
                              + std::chrono::duration_cast<std::chrono::steady_clock::duration>(wait),
                          std::move(ready));
    }

private:
    template <typename Body>
    static auto suspend(std::unique_lock<Mutex>& lock, Body&& body)
        -> std::invoke_result_t<Body&, std::unique_lock<std::mutex>&>
    {
        Mutex& mutex = *lock.mutex();
#ifndef NDEBUG
        mutex.record_.noteReleasedForWait();
#endif
        // The native wait holds the mutex again when it returns or throws; the outer lock
        // stays its owner either way.
        struct Reacquired {
            Mutex& mutex;
            std::unique_lock<std::mutex> inner;
            ~Reacquired()
            {
                inner.release();
#ifndef NDEBUG
                mutex.record_.noteAcquired();
#endif
            }
        } waiting{mutex, std::unique_lock<std::mutex>(mutex.native_, std::adopt_lock)};
        return body(waiting.inner);
    }

    std::condition_variable native_;
};

} // namespace vidmira::threading
