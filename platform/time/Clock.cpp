#include "platform/time/Clock.h"

#include "platform/time/SystemClock.h"

#include <atomic>

namespace vidmira::platform {
namespace {

std::atomic<Clock*> installed{nullptr};

Clock& systemClock()
{
    static SystemClock instance;
    return instance;
}

} // namespace

Clock& processClock()
{
    if (Clock* replacement = installed.load(std::memory_order_acquire))
        return *replacement;
    return systemClock();
}

void setClock(Clock* replacement)
{
    installed.store(replacement, std::memory_order_release);
}

} // namespace vidmira::platform
