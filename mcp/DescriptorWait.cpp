#include "mcp/DescriptorWait.h"

#include "platform/time/Clock.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <poll.h>

namespace vidmira::mcp {

namespace {
// Long enough to cost nothing while a slow operation runs, short enough that a virtual
// clock moved by a test is noticed at once.
constexpr double sliceSeconds = 0.1;
} // namespace

bool waitForDescriptor(int fd, short events, double deadline)
{
    for (;;) {
        double remaining = deadline - platform::processClock().uptime();
        if (remaining <= 0)
            return false;
        int timeoutMs = static_cast<int>(std::ceil(std::min(remaining, sliceSeconds) * 1000.0));
        pollfd entry{fd, events, 0};
        int ready = ::poll(&entry, 1, timeoutMs);
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return true; // let the following read or write report the descriptor's fault
    }
}

} // namespace vidmira::mcp
