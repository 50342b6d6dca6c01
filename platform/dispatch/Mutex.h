#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace vidmira::threading {

// Declares that a lock may be taken while any other is held: a leaf, under which nothing
// else is taken (the log sink, a counter).
inline constexpr const char* underAnyLock = "*";

enum class LockKind { plain, snapshot };

// What the debug checks know of one lock: its name, the locks it may be taken under and the
// thread that holds it. Release builds keep none of it.
class LockRecord {
public:
    LockRecord(const char* name, const char* takenUnder, LockKind kind) noexcept
        : name_(name), takenUnder_(takenUnder), kind_(kind)
    {
    }
    LockRecord(const LockRecord&) = delete;
    LockRecord& operator=(const LockRecord&) = delete;

    const char* name() const { return name_; }
    bool snapshot() const { return kind_ == LockKind::snapshot; }
    bool mayBeTakenUnder(const LockRecord& outer) const;

    // Before blocking for the lock: taken twice on one thread, or nested without a declaration.
    void checkBeforeLock() const;
    void noteAcquired();
    void noteReleased();
    // Before a condition wait gives the lock up: no other lock may be held across the wait.
    void noteReleasedForWait();

private:
    const char* name_;
    const char* takenUnder_;
    LockKind kind_;
    std::atomic<std::thread::id> owner_{};
};

// A mutex the debug checks see: it is named, and the locks it may be taken under are
// declared (names separated by spaces, or underAnyLock). A lock taken while another is held
// without that declaration, taken twice by its holder, or released by a thread that does
// not hold it goes to the violation handler (ThreadingChecks.h). In release builds it is
// the native mutex and nothing else. Works with std::lock_guard, std::unique_lock,
// std::scoped_lock and, for Mutex, with threading::Condition.
template <typename Native>
class BasicMutex {
public:
    explicit BasicMutex(const char* name, const char* takenUnder = nullptr, LockKind kind = LockKind::plain) noexcept
#ifndef NDEBUG
        : record_(name, takenUnder, kind)
#endif
    {
        static_cast<void>(name);
        static_cast<void>(takenUnder);
        static_cast<void>(kind);
    }
    BasicMutex(const BasicMutex&) = delete;
    BasicMutex& operator=(const BasicMutex&) = delete;

    void lock()
    {
#ifndef NDEBUG
        record_.checkBeforeLock();
#endif
        native_.lock();
#ifndef NDEBUG
        record_.noteAcquired();
#endif
    }

    bool try_lock()
    {
        if (!native_.try_lock())
            return false;
#ifndef NDEBUG
        record_.noteAcquired();
#endif
        return true;
    }

    template <typename Clock, typename Duration>
    bool try_lock_until(const std::chrono::time_point<Clock, Duration>& deadline)
    {
#ifndef NDEBUG
        record_.checkBeforeLock();
#endif
        if (!native_.try_lock_until(deadline))
            return false;
#ifndef NDEBUG
        record_.noteAcquired();
#endif
        return true;
    }

    template <typename Rep, typename Period>
    bool try_lock_for(const std::chrono::duration<Rep, Period>& wait)
    {
        return try_lock_until(std::chrono::steady_clock::now() + wait);
    }

    void unlock()
    {
#ifndef NDEBUG
        record_.noteReleased();
#endif
        native_.unlock();
    }

private:
    friend class Condition;
    Native native_;
#ifndef NDEBUG
    LockRecord record_;
#endif
};

using Mutex = BasicMutex<std::mutex>;
using TimedMutex = BasicMutex<std::timed_mutex>;

} // namespace vidmira::threading
