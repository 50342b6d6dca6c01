#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vidmira::bench {

// The middle of a set of figures and how far they spread.
struct Spread {
    double median = 0;
    double min = 0;
    double max = 0;
};
Spread spreadOf(std::vector<double> values);

// Two sides measured in the same rounds, and the ratio first / second of each round.
struct Comparison {
    std::vector<double> first, second, ratios;
};

// Runs both sides once per round on the same input, the side that goes first alternating
// from round to round, so that a machine that speeds up or slows down during the run
// reaches both sides alike and a ratio is never taken across seconds of drift. Each side
// returns its figure for the round (for example milliseconds per frame).
Comparison interleavedRounds(int rounds, const std::function<double()>& first, const std::function<double()>& second);

// "median 1.234  min-max 1.200-1.300"
std::string describe(const Spread& spread, int decimals);

// Prints one heading and three lines: each side's median and min-max over the rounds, and
// the ratio as the median of the per-round ratios with their min-max. goal, when not
// empty, follows the ratio line in parentheses.
void printComparison(const std::string& heading, const std::string& firstName, const std::string& secondName,
                     const Comparison& comparison, int decimals, const std::string& goal = {});

// The first line of every bench: its name, the machine's CPUs and their model.
void printMachineLine(const std::string& bench);

} // namespace vidmira::bench
