#pragma once

#include "platform/dispatch/Mutex.h"

#include <functional>
#include <mutex>
#include <utility>

namespace vidmira::threading {

// Checks of a controller's threading rules, active in debug builds:
// - work on a session queue (one the main thread waits for) never reaches main-thread-only
//   code, so it never comes to wait for the main thread;
// - no snapshot lock is held across a call out of the controller, and none is taken
//   while another is held;
// - a threading::Mutex is taken under another lock only where that nesting is declared,
//   never twice by its holder, and no thread waits for a queue or a condition while it
//   holds a lock (Mutex.h, Condition.h).
// A broken rule goes to the violation handler; by default it aborts with the rule's text.
using ViolationHandler = std::function<void(const char* rule)>;
void setViolationHandler(ViolationHandler handler); // nullptr restores the default

#ifndef NDEBUG
inline constexpr bool checksEnabled = true;
#else
inline constexpr bool checksEnabled = false;
#endif

void reportViolation(const char* rule);

// Marks the current thread as running capture-session work while it lives.
class SessionQueueScope {
public:
    SessionQueueScope();
    ~SessionQueueScope();
    SessionQueueScope(const SessionQueueScope&) = delete;
    SessionQueueScope& operator=(const SessionQueueScope&) = delete;

private:
    bool previous_;
};

bool onSessionQueue();
int snapshotLocksHeld();
// The name of the lock this thread took last and still holds; nullptr when it holds none.
const char* innermostLockHeld();

// For code that only the main thread may run: publishing, timers, the catalogue.
inline void expectMainThread(const char* what);
// For every call out of the controller (logging, queues, the view controller, platform).
inline void expectNoLockHeld(const char* what);
// Before a thread blocks until another has done its work: no lock of any kind is held.
inline void expectNoLockHeldAcrossWait(const char* what);

void expectMainThreadChecked(const char* what);
void expectNoLockHeldChecked(const char* what);
void expectNoLockHeldAcrossWaitChecked(const char* what);

inline void expectMainThread(const char* what)
{
    if constexpr (checksEnabled)
        expectMainThreadChecked(what);
}

inline void expectNoLockHeld(const char* what)
{
    if constexpr (checksEnabled)
        expectNoLockHeldChecked(what);
}

inline void expectNoLockHeldAcrossWait(const char* what)
{
    if constexpr (checksEnabled)
        expectNoLockHeldAcrossWaitChecked(what);
}

// A mutex for snapshot fields. Held only to copy or store them, so nothing is taken under
// it and it may be taken under any other lock; call-outs under it and two of them held
// together are caught.
class SnapshotLock : public Mutex {
public:
    SnapshotLock() noexcept : Mutex("snapshot", underAnyLock, LockKind::snapshot) {}
};

// Copies a value out under the lock: value = locked(lock, [&] { return field; }).
template <typename Body>
auto locked(SnapshotLock& lock, Body&& body)
{
    std::lock_guard guard(lock);
    return body();
}

// A snapshot and the one lock that guards it: the value is reachable only through the
// lock, so which lock guards which field is what the compiler sees, not a comment.
template <typename T>
class Guarded {
public:
    Guarded() = default;
    explicit Guarded(T value) : value_(std::move(value)) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    T read() const
    {
        std::lock_guard guard(lock_);
        return value_;
    }
    void write(T value)
    {
        std::lock_guard guard(lock_);
        value_ = std::move(value);
    }
    // body(T&) under the lock; its result returns. body makes no call out.
    template <typename Body>
    auto with(Body&& body)
    {
        std::lock_guard guard(lock_);
        return body(value_);
    }

private:
    mutable SnapshotLock lock_;
    T value_{};
};

} // namespace vidmira::threading
