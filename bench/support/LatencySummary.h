#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace vidmira::bench {

// The median and the 95th percentile of a set of timings (nearest rank).
struct LatencySummary {
    double median;
    double p95;
};

inline LatencySummary summarise(std::vector<double> timings)
{
    std::sort(timings.begin(), timings.end());
    auto at = [&](double fraction) {
        return timings[static_cast<std::size_t>(fraction * static_cast<double>(timings.size() - 1) + 0.5)];
    };
    return {at(0.5), at(0.95)};
}

} // namespace vidmira::bench
