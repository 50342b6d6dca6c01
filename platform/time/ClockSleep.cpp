#include "platform/time/ClockSleep.h"

#include "platform/time/Clock.h"
#include "platform/dispatch/Condition.h"

#include <memory>
#include <mutex>

namespace vidmira::platform {

void sleepOnProcessClock(double seconds)
{
    struct Wake {
        threading::Mutex mutex{"ClockSleep.mutex"};
        threading::Condition condition;
        bool fired = false;
    };
    auto wake = std::make_shared<Wake>();
    processClock().schedule(seconds, [wake] {
        std::lock_guard lock(wake->mutex);
        wake->fired = true;
        wake->condition.notify_all();
    });
    std::unique_lock lock(wake->mutex);
    wake->condition.wait(lock, [&] { return wake->fired; });
}

} // namespace vidmira::platform
