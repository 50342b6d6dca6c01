#include "platform/ipc/DescriptorWait.h"

#include "platform/time/Clock.h"
#include "platform/time/ClockSleep.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <poll.h>

namespace vidmira::platform::ipc {

namespace {
// Long enough to cost nothing while a slow operation runs, short enough that a virtual
// clock moved by a test is noticed at once.
constexpr double sliceSeconds = 0.1;
constexpr double retrySeconds = 0.01;

int sliceMilliseconds(double deadline, double slice)
{
    double remaining = deadline - processClock().uptime();
    return remaining <= 0 ? 0 : static_cast<int>(std::ceil(std::min(remaining, slice) * 1000.0));
}
} // namespace

bool waitForDescriptor(int fd, short events, double deadline)
{
    for (;;) {
        int timeoutMs = sliceMilliseconds(deadline, sliceSeconds);
        if (timeoutMs <= 0)
            return false;
        pollfd entry{fd, events, 0};
        int ready = ::poll(&entry, 1, timeoutMs);
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return true; // let the following read or write report the descriptor's fault
    }
}

void pauseBriefly(double deadline)
{
    // Nothing but time can end this pause, so it is a sleep on the process clock: a test's
    // virtual clock sees it as a pending timer and moves past it exactly.
    double remaining = deadline - processClock().uptime();
    if (remaining > 0)
        sleepOnProcessClock(std::min(remaining, retrySeconds));
}

} // namespace vidmira::platform::ipc
