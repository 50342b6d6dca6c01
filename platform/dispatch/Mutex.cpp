#include "platform/dispatch/Mutex.h"

#include "platform/dispatch/ThreadingChecks.h"

#include <string>
#include <string_view>

namespace vidmira::threading {

namespace {

// The locks this thread holds, in the order it took them. Deeper nesting than this is a
// fault of its own.
constexpr int maxHeld = 16;

struct HeldLocks {
    const LockRecord* locks[maxHeld] = {};
    int count = 0;
};

thread_local HeldLocks held;

bool listed(const char* names, const char* name)
{
    if (names == nullptr)
        return false;
    const std::string_view list(names);
    if (list == underAnyLock)
        return true;
    const std::string_view wanted(name);
    std::size_t start = 0;
    while (start <= list.size()) {
        auto end = list.find(' ', start);
        if (end == std::string_view::npos)
            end = list.size();
        if (list.substr(start, end - start) == wanted)
            return true;
        start = end + 1;
    }
    return false;
}

void forget(const LockRecord* record)
{
    for (int i = held.count - 1; i >= 0; --i) {
        if (held.locks[i] == record) {
            for (int j = i; j + 1 < held.count; ++j)
                held.locks[j] = held.locks[j + 1];
            --held.count;
            return;
        }
    }
}

} // namespace

bool LockRecord::mayBeTakenUnder(const LockRecord& outer) const
{
    return listed(takenUnder_, outer.name_);
}

void LockRecord::checkBeforeLock() const
{
    if (owner_.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
        reportViolation((std::string("lock taken again by the thread holding it: ") + name_).c_str());
        return;
    }
    for (int i = 0; i < held.count; ++i) {
        const LockRecord& outer = *held.locks[i];
        if (snapshot() && outer.snapshot()) {
            reportViolation("two snapshot locks held together");
            return;
        }
        if (!mayBeTakenUnder(outer)) {
            reportViolation((std::string("lock ") + name_ + " taken while " + outer.name_ + " is held").c_str());
            return;
        }
    }
}

void LockRecord::noteAcquired()
{
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    if (held.count == maxHeld) {
        reportViolation((std::string("too many locks held together: ") + name_).c_str());
        return;
    }
    held.locks[held.count++] = this;
}

void LockRecord::noteReleased()
{
    if (owner_.load(std::memory_order_relaxed) != std::this_thread::get_id())
        reportViolation((std::string("lock released by a thread that does not hold it: ") + name_).c_str());
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    forget(this);
}

void LockRecord::noteReleasedForWait()
{
    noteReleased();
    if (held.count != 0)
        reportViolation((std::string("wait on ") + name_ + " while " + held.locks[held.count - 1]->name_
                         + " is held")
                            .c_str());
}

int snapshotLocksHeld()
{
    int count = 0;
    for (int i = 0; i < held.count; ++i)
        count += held.locks[i]->snapshot() ? 1 : 0;
    return count;
}

const char* innermostLockHeld()
{
    return held.count == 0 ? nullptr : held.locks[held.count - 1]->name();
}

} // namespace vidmira::threading
