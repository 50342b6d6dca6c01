#include "platform/coro/SuspendedWaits.h"
#include "platform/dispatch/Mutex.h"

#include <mutex>
#include <unordered_map>
#include <vector>

namespace vidmira::platform {

namespace {

std::atomic<bool> ended{false};

// Guards the waits below; held only to add, remove or copy.
threading::Mutex waitsLock{"SuspendedWaits.waitsLock"};
std::unordered_map<detail::SuspendedWait*, std::shared_ptr<detail::SuspendedWait>>& waits()
{
    static std::unordered_map<detail::SuspendedWait*, std::shared_ptr<detail::SuspendedWait>> all;
    return all;
}

} // namespace

namespace detail {

bool waitsHaveEnded()
{
    return ended.load();
}

void enlist(const std::shared_ptr<SuspendedWait>& wait)
{
    std::lock_guard lock(waitsLock);
    waits().emplace(wait.get(), wait);
}

void resume(const std::shared_ptr<SuspendedWait>& wait)
{
    {
        std::lock_guard lock(waitsLock);
        waits().erase(wait.get());
    }
    wait->handle.resume();
}

} // namespace detail

void endSuspendedWaits()
{
    ended.store(true);
    std::vector<std::shared_ptr<detail::SuspendedWait>> suspended;
    {
        std::lock_guard lock(waitsLock);
        for (const auto& [key, wait] : waits())
            suspended.push_back(wait);
    }
    // No wait begun from here on suspends, so the coroutines resumed below enlist none.
    for (const auto& wait : suspended) {
        if (!wait->claim())
            continue;
        wait->ended = true;
        if (wait->timer != 0)
            processClock().cancel(wait->timer);
        detail::resume(wait);
    }
}

std::size_t suspendedWaitCount()
{
    std::lock_guard lock(waitsLock);
    return waits().size();
}

void allowWaitsAgainForTesting()
{
    ended.store(false);
}

} // namespace vidmira::platform
