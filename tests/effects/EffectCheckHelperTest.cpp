// The checking helper as the application runs it, on the suite's own X display.
#include "effects/BuiltInEffects.h"
#include "effects/EffectCheck.h"
#include "tests/effects/HostileEffects.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <chrono>

namespace vidmira {
namespace {

using Kind = EffectCheckVerdict::Kind;

// Runs one check to its end in the separate helper program, whose path the build supplies. It gets
// this process's platform name, so both use the same kind of display. The stop flag is never set,
// so a check ends by itself or at one of its limits.
EffectCheckVerdict check(const QString& source)
{
    const std::atomic<bool> stop{false};
    return checkEffectSourceInHelper(QStringLiteral(VIDMIRA_EFFECT_CHECK_PATH), source, QGuiApplication::platformName(),
                                     stop);
}

TEST(EffectCheckHelper, TheShippedEffectsPass)
{
    // A default verdict means the effect passed, so a failure prints the id of the effect
    // concerned.
    for (const VideoEffect& effect : allBuiltInEffects())
        EXPECT_EQ(check(effect.source), EffectCheckVerdict{}) << effect.id.toStdString();
}

TEST(EffectCheckHelper, SourcesThatDoNotCompileAreRefusedWithTheCompilersReason)
{
    const EffectCheckVerdict syntax = check(QStringLiteral("vec4 effectMain(VertexOut v, sampler2D s, EffectUniforms u) {"));
    EXPECT_EQ(syntax.kind, Kind::compileFailure);
    EXPECT_TRUE(syntax.description.contains(QStringLiteral("error"))) << syntax.description.toStdString();
    // This compiles as a function but lacks the entry point, which has its own kind of verdict.
    EXPECT_EQ(check(QStringLiteral("float helper() { return 1.0; }\n")).kind, Kind::noEffectMain);
}

TEST(EffectCheckHelper, HostileSourcesCostOnlyTheHelper)
{
    struct Case {
        const char* name;
        QString source;
        EffectCheckVerdict verdict;
    };
    // Forty doublings give 2^40 copies, about a million million, from a very short source, so
    // memory runs out where the long sum crashes the compiler.
    const Case cases[] = {
        {"a sum of 60,000 terms", testing::effectWithAHugeSum(),
         {Kind::compileFailure, QStringLiteral("The shader compiler crashed on this source.")}},
        {"40 doubling macros", testing::effectWithDoublingMacros(),
         {Kind::compileFailure, QStringLiteral("The shader compiler needed more than 1 GiB of memory.")}},
    };
    for (const Case& c : cases) {
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(check(c.source), c.verdict) << c.name;
        // The exact verdict shows that this process survived; the bound shows that it did not wait
        // long either.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15)) << c.name;
    }
    const EffectCheckVerdict slow = check(testing::effectOfSecondsPerFrame());
    EXPECT_EQ(slow.kind, Kind::tooSlow) << slow.description.toStdString();
    // Compares just the start, as the rest depends on whether the frame was measured or cut off at
    // the time limit.
    EXPECT_TRUE(slow.description.startsWith(QStringLiteral("Drawing one 1920 × 1080 frame "))) << slow.description.toStdString();
}

} // namespace
} // namespace vidmira
