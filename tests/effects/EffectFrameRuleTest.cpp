/*
 * Feeds lists of pass times in seconds to EffectPassRecord and checks after which pass it reports
 * the effect as too slow. The record counts slow passes in a row, so the order of the times
 * matters.
 */
#include "effects/EffectFrameRule.h"

#include <gtest/gtest.h>

#include <vector>

namespace vidmira {
namespace {

TEST(EffectFrameRule, AnEffectIsSwitchedOffWhenItsPassesKeepExceedingTheBudgetOrOneFarExceedsIt)
{
    struct Case {
        const char* name;
        std::vector<double> passes;
        // The pass after which the effect is switched off, and the time reported.
        int switchedOffAfter;
        double reported;
    };
    // A pass of 0.25 does not count as slow, one of 0.3 does. The fifth slow pass in a row, index
    // 4, reports its own time, 0.31. A single pass of 1.5 is enough at once, while 1.0 is not.
    const Case cases[] = {
        {"quick passes", {0.02, 0.05, 0.2, 0.25, 0.1, 0.25, 0.02}, -1, 0},
        {"five slow passes in a row", {0.3, 0.3, 0.3, 0.3, 0.31}, 4, 0.31},
        {"a quick pass between slow ones starts the count again", {0.3, 0.3, 0.3, 0.3, 0.1, 0.3, 0.3, 0.3, 0.3}, -1, 0},
        {"one pass beyond the limit", {0.02, 1.5}, 1, 1.5},
        {"just at the limit", {1.0}, -1, 0},
    };
    for (const Case& c : cases) {
        EffectPassRecord record;
        int switchedOff = -1;
        double reported = 0;
        for (std::size_t i = 0; i < c.passes.size(); ++i) {
            // Keeps the first report; later passes are still added but cannot replace it.
            if (auto slow = record.add(c.passes[i]); slow && switchedOff < 0) {
                switchedOff = int(i);
                reported = *slow;
            }
        }
        EXPECT_EQ(switchedOff, c.switchedOffAfter) << c.name;
        EXPECT_DOUBLE_EQ(reported, c.reported) << c.name;
    }
}

TEST(EffectFrameRule, AResetForgetsTheSlowPassesSoFar)
{
    EffectPassRecord record;
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(record.add(0.5));
    // Without the reset, the next slow pass would be the fifth in a row and be reported.
    record.reset();
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(record.add(0.5));
    EXPECT_TRUE(record.add(0.5));
}

} // namespace
} // namespace vidmira
