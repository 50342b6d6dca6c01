/*
 * Counts consecutive passes over budget; by default the fifth 0.3 s pass in a row reports, a 1.2 s
 * pass at once.
 */
#include "effects/EffectFrameRule.h"

namespace vidmira {

std::optional<double> EffectPassRecord::add(double seconds)
{
    overBudget_ = seconds > rule_.budgetSeconds ? overBudget_ + 1 : 0;
    if (seconds > rule_.limitSeconds || overBudget_ >= rule_.passesOverBudget) {
        overBudget_ = 0;
        return seconds;
    }
    return std::nullopt;
}

} // namespace vidmira
