#pragma once

#include <limits>

namespace vidmira {

// Lets a repeated log line through at most once per interval of the monotonic clock, so
// a failure that repeats every 100 ms cannot push everything else out of the short log.
class LogRateLimit {
public:
    explicit LogRateLimit(double intervalSeconds) : interval_(intervalSeconds) {}

    // True when a line may be written at uptime now (and counts it as written).
    bool allow(double now)
    {
        if (now - last_ < interval_)
            return false;
        last_ = now;
        return true;
    }

private:
    double interval_;
    double last_ = -std::numeric_limits<double>::infinity();
};

} // namespace vidmira
