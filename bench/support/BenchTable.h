#pragma once

#include "bench/support/InterleavedRounds.h"

#include <string>

namespace vidmira::bench {

// "12.345 [11.900–13.020] ms": a median with its min–max.
std::string tableCell(const Spread& spread, int decimals, const std::string& unit);

// One row of the table scripts/bench ends with, tab-separated:
//   TABLE  measure  ours  peer  ratio  goal
// ours and peer as tableCell, the ratio as the median and min–max of the per-round ratios
// ours / peer. measure and goal must hold no tab or line break.
void printTableLine(const std::string& measure, const Comparison& oursAndPeer, int decimals,
                    const std::string& unit, const std::string& goal);

// A row for a measure whose peer could not be measured: the reason stands in its place.
void printTableLineWithoutPeer(const std::string& measure, const Spread& ours, int decimals,
                               const std::string& unit, const std::string& why, const std::string& goal);

} // namespace vidmira::bench
