#include "bench/support/InterleavedRounds.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sched.h>
#include <thread>

namespace vidmira::bench {

Spread spreadOf(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

Comparison interleavedRounds(int rounds, const std::function<double()>& first, const std::function<double()>& second)
{
    Comparison result;
    for (int round = 0; round < rounds; ++round) {
        double a = 0, b = 0;
        if (round % 2 == 0) {
            a = first();
            b = second();
        } else {
            b = second();
            a = first();
        }
        result.first.push_back(a);
        result.second.push_back(b);
        result.ratios.push_back(b > 0 ? a / b : 0);
    }
    return result;
}

std::string describe(const Spread& spread, int decimals)
{
    char text[160];
    std::snprintf(text, sizeof text, "median %.*f  min-max %.*f-%.*f", decimals, spread.median, decimals, spread.min,
                  decimals, spread.max);
    return text;
}

void printComparison(const std::string& heading, const std::string& firstName, const std::string& secondName,
                     const Comparison& comparison, int decimals, const std::string& goal)
{
    const std::string ratioName = firstName + " / " + secondName;
    const int width = int(std::max({firstName.size(), secondName.size(), ratioName.size()}));
    std::printf("%s, %zu interleaved rounds\n", heading.c_str(), comparison.ratios.size());
    std::printf("  %-*s  %s\n", width, firstName.c_str(), describe(spreadOf(comparison.first), decimals).c_str());
    std::printf("  %-*s  %s\n", width, secondName.c_str(), describe(spreadOf(comparison.second), decimals).c_str());
    std::printf("  %-*s  %s%s%s%s\n", width, ratioName.c_str(), describe(spreadOf(comparison.ratios), 3).c_str(),
                goal.empty() ? "" : "  (", goal.c_str(), goal.empty() ? "" : ")");
}

void printMachineLine(const std::string& bench)
{
    std::string model = "unknown CPU";
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.rfind("model name", 0) == 0) {
            auto colon = line.find(':');
            if (colon != std::string::npos)
                model = line.substr(line.find_first_not_of(' ', colon + 1));
            break;
        }
    }
    cpu_set_t usable;
    CPU_ZERO(&usable);
    const int usableCount = sched_getaffinity(0, sizeof usable, &usable) == 0 ? CPU_COUNT(&usable) : 0;
    std::printf("%s on %u CPUs (%d usable by this process), %s\n", bench.c_str(),
                std::thread::hardware_concurrency(), usableCount, model.c_str());
    std::fflush(stdout);
}

} // namespace vidmira::bench
