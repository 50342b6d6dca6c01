#include "effects/EffectValues.h"
#include "tests/effects/EffectTestData.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vidmira;
using vidmira::testing::sampleEffect;

namespace {

const QString amount = QStringLiteral("amount");
const QString count = QStringLiteral("count");
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(EffectValues, ResolutionTakesTheKeyOrTheDefaultAndClampsLowerBoundFirst)
{
    struct Case {
        const char* what;
        EffectValueMap values;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"defaults", {}, {0.5f, 480}},
        {"above max", {{amount, 2.0}}, {1.0f, 480}},
        {"below min", {{amount, -1.0}, {count, 5}}, {0.0f, 100}},
        {"at the bounds", {{amount, 1.0}, {count, 100}}, {1.0f, 100}},
        {"unknown key", {{QStringLiteral("other"), 9}}, {0.5f, 480}},
        {"infinite counts as absent", {{amount, inf}, {count, -inf}}, {0.5f, 480}},
        {"NaN counts as absent", {{amount, notANumber}}, {0.5f, 480}},
    };
    const VideoEffect effect = sampleEffect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(effect.resolvedValues(c.values), c.expected);
    }
    // Lower bound first, upper bound last: a range whose min exceeds its max gives max.
    VideoEffect inverted = sampleEffect();
    inverted.parameters = {{amount, amount, 1, 0, 0.5, std::nullopt}};
    EXPECT_EQ(inverted.resolvedValues({}), std::vector<float>{0.0f});
    EXPECT_EQ(effect.defaultValues(), (EffectValueMap{{amount, 0.5}, {count, 480}}));
}

TEST(EffectValues, EffectiveValuesPreferThePresetOverTheUsersValues)
{
    const VideoEffect effect = sampleEffect();
    const EffectValues stored{{QStringLiteral("sample"), {{amount, 0.2}}}, {QStringLiteral("other"), {{amount, 0.7}}}};
    struct Case {
        const char* what;
        std::optional<QString> preset;
        EffectValues stored;
        EffectValueMap expected;
    };
    const Case cases[] = {
        {"defaults", std::nullopt, {}, {{amount, 0.5}, {count, 480}}},
        {"user values", std::nullopt, stored, {{amount, 0.2}, {count, 480}}},
        {"preset wins", QStringLiteral("Strong"), stored, {{amount, 0.9}, {count, 200}}},
        // The preset that omits a parameter leaves its default, not the user's value.
        {"preset omits amount", QStringLiteral("Few"), stored,
         {{amount, 0.5}, {count, 120}, {QStringLiteral("extra"), 7}}},
        {"unknown preset is none", QStringLiteral("Gone"), stored, {{amount, 0.2}, {count, 480}}},
        {"non-finite stored value", std::nullopt, {{QStringLiteral("sample"), {{amount, notANumber}}}}, {{amount, 0.5}, {count, 480}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(effectiveEffectValues(effect, c.preset, c.stored), c.expected);
    }
    VideoEffect twice = effect;
    twice.presets.append({QStringLiteral("Strong"), {{amount, 0.1}}});
    EXPECT_EQ(effectiveEffectValues(twice, QStringLiteral("Strong"), {})[amount], 0.9);
}

TEST(EffectValues, OneValueFallsBackToTheDefaultThenZero)
{
    const VideoEffect effect = sampleEffect();
    EXPECT_EQ(effectValueForKey(effect, amount, std::nullopt, {{QStringLiteral("sample"), {{amount, 3}}}}), 3);
    EXPECT_EQ(effectValueForKey(effect, count, QStringLiteral("Few"), {}), 120);
    EXPECT_EQ(effectValueForKey(effect, QStringLiteral("missing"), std::nullopt, {}), 0);
}
