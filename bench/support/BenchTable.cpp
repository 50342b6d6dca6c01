#include "bench/support/BenchTable.h"

#include <cstdio>

namespace vidmira::bench {

std::string tableCell(const Spread& spread, int decimals, const std::string& unit)
{
    char text[160];
    std::snprintf(text, sizeof text, "%.*f [%.*f\u2013%.*f]%s%s", decimals, spread.median, decimals, spread.min,
                  decimals, spread.max, unit.empty() ? "" : " ", unit.c_str());
    return text;
}

void printTableLine(const std::string& measure, const Comparison& oursAndPeer, int decimals,
                    const std::string& unit, const std::string& goal)
{
    std::printf("TABLE\t%s\t%s\t%s\t%s\t%s\n", measure.c_str(),
                tableCell(spreadOf(oursAndPeer.first), decimals, unit).c_str(),
                tableCell(spreadOf(oursAndPeer.second), decimals, unit).c_str(),
                tableCell(spreadOf(oursAndPeer.ratios), 2, "").c_str(), goal.c_str());
    std::fflush(stdout);
}

void printTableLineWithoutPeer(const std::string& measure, const Spread& ours, int decimals,
                               const std::string& unit, const std::string& why, const std::string& goal)
{
    std::printf("TABLE\t%s\t%s\t%s\t-\t%s\n", measure.c_str(), tableCell(ours, decimals, unit).c_str(),
                why.c_str(), goal.c_str());
    std::fflush(stdout);
}

} // namespace vidmira::bench
