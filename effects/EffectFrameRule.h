#pragma once

#include <optional>

namespace vidmira {

// How long an effect's pass may take: an effect whose passes keep taking longer than the
// budget, or one pass far longer, is switched off, since the display and what waits on it
// crawl with it.
struct EffectFrameRule {
    double budgetSeconds = 0.25;
    int passesOverBudget = 5;
    double limitSeconds = 1.0;
};

// The decision over the measured passes of one effect, in the order they were drawn.
class EffectPassRecord {
public:
    explicit EffectPassRecord(EffectFrameRule rule = {}) : rule_(rule) {}
    // Adds a pass; the time to report when the effect is to be switched off now.
    std::optional<double> add(double seconds);
    void reset() { overBudget_ = 0; }

private:
    EffectFrameRule rule_;
    int overBudget_ = 0;
};

} // namespace vidmira
