#include "foundation/Console.h"
#include "effects/EffectFrameRule.h"
#include "effects/EffectSettings.h"
#include "platform/time/VirtualClock.h"
#include "tests/display/render/RenderTestBed.h"

#include <gtest/gtest.h>

namespace vidmira::testing {
namespace {

VideoEffect effectWithSource(const char* id, const char* source)
{
    VideoEffect effect;
    effect.id = QString::fromLatin1(id);
    effect.name = QString::fromLatin1(id);
    effect.source = QString::fromLatin1(source);
    return effect;
}

// Red carries the effect clock (half a unit per second), green marks the effect.
const char* clockSource = "vec4 effectMain(VertexOut v, sampler2D s, EffectUniforms u)\n"
                          "{ return vec4(u.time / 2.0, 1.0, 0.0, 1.0); }\n";

class EffectRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Console::resetForTesting();
        ASSERT_TRUE(bed.start()) << bed.error;
        bed.host.resize(QSize(64, 32));
    }

    void useEffect(const std::optional<VideoEffect>& effect)
    {
        EffectSettings settings;
        settings.enabled = effect.has_value();
        settings.effect = effect;
        bed.snapshots.setEffects(settings);
    }

    std::optional<QImage> renderGrey()
    {
        return bed.render(bgraFrame(64, 32, [](int, int) { return QColor(128, 128, 128); }));
    }

    platform::VirtualClock clock;
    platform::ScopedClock scopedClock{clock};
    RenderTestBed bed;
};

TEST_F(EffectRendererTest, EnabledEffectReplacesThePlainPicture)
{
    useEffect(effectWithSource("gradient", "vec4 effectMain(VertexOut v, sampler2D s, EffectUniforms u)\n"
                                           "{ return vec4(v.texCoord, 0.0, 1.0); }\n"));
    const auto picture = renderGrey();
    ASSERT_TRUE(picture);
    EXPECT_TRUE(colorNear(picture->pixelColor(0, 0), QColor(0, 0, 0), 6));
    EXPECT_TRUE(colorNear(picture->pixelColor(63, 31), QColor(255, 255, 0), 6));

    // Present in the snapshot but not enabled: the plain picture.
    EffectSettings off;
    off.effect = effectWithSource("gradient", "");
    bed.snapshots.setEffects(off);
    EXPECT_TRUE(colorNear(renderGrey()->pixelColor(0, 0), QColor(128, 128, 128)));
}

TEST_F(EffectRendererTest, FailingEffectShowsThePlainPictureAndKeepsItsError)
{
    useEffect(effectWithSource("broken", "vec4 notTheEntry() { return vec4(1.0); }\n"));
    for (int frame = 0; frame < 3; ++frame) {
        const auto picture = renderGrey();
        ASSERT_TRUE(picture);
        EXPECT_TRUE(colorNear(picture->pixelColor(32, 16), QColor(128, 128, 128)));
    }
    const QString message = QStringLiteral("Effect 'broken' has no 'effectMain' fragment function.");
    EXPECT_EQ(bed.renderer->effectCompileError(QStringLiteral("broken")), message);
    EXPECT_EQ(bed.renderer->effectCompileError(QStringLiteral("other")), std::nullopt);
    EXPECT_EQ(Console::recentLogLines(15).filter(QStringLiteral("⚠️ ") + message).size(), 1);
}

TEST_F(EffectRendererTest, EffectTimeCountsFromTheFirstEffectFrameOfARun)
{
    useEffect(effectWithSource("clock-a", clockSource));
    EXPECT_TRUE(colorNear(renderGrey()->pixelColor(5, 5), QColor(0, 255, 0), 2));
    clock.advance(0.5);
    EXPECT_TRUE(colorNear(renderGrey()->pixelColor(5, 5), QColor(64, 255, 0), 2));

    // Another effect without a plain frame between: the clock runs on.
    useEffect(effectWithSource("clock-b", clockSource));
    clock.advance(0.5);
    EXPECT_TRUE(colorNear(renderGrey()->pixelColor(5, 5), QColor(128, 255, 0), 2));

    // Off for one frame, then on again: it starts at 0.
    useEffect(std::nullopt);
    clock.advance(0.5);
    EXPECT_TRUE(colorNear(renderGrey()->pixelColor(5, 5), QColor(128, 128, 128)));
    useEffect(effectWithSource("clock-b", clockSource));
    clock.advance(0.5);
    EXPECT_TRUE(colorNear(renderGrey()->pixelColor(5, 5), QColor(0, 255, 0), 2));
}

TEST_F(EffectRendererTest, AnEffectWhosePassTakesSecondsIsReportedOnceAndAQuickOneNever)
{
    useEffect(effectWithSource("quick", clockSource));
    for (int frame = 0; frame < 8; ++frame)
        ASSERT_TRUE(renderGrey());
    EXPECT_TRUE(bed.snapshots.tooSlowReports().empty());

    // A million reads for every pixel: most of a second for even this small drawable in
    // software, pass after pass.
    useEffect(effectWithSource("slow", "vec4 effectMain(VertexOut v, sampler2D s, EffectUniforms u)\n"
                                       "{\n    vec4 c = vec4(0.0);\n"
                                       "    for (int i = 0; i < 1000; ++i)\n"
                                       "        for (int j = 0; j < 1000; ++j)\n"
                                       "            c += texture(s, v.texCoord + vec2(float(i), float(j)) * 1e-6);\n"
                                       "    return c / 1e6;\n}\n"));
    // The measurement of a pass is read at a later draw, never waited for.
    for (int frame = 0; frame < 12 && bed.snapshots.tooSlowReports().empty(); ++frame)
        ASSERT_TRUE(renderGrey());
    const auto reports = bed.snapshots.tooSlowReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, QStringLiteral("slow"));
    EXPECT_GT(reports[0].second, EffectFrameRule{}.budgetSeconds);
    EXPECT_LT(reports[0].second, 600) << "a time the pass took, not a clock reading";
    // Reported once for its run, however many slow passes follow.
    ASSERT_TRUE(renderGrey());
    EXPECT_EQ(bed.snapshots.tooSlowReports().size(), 1u);
}

} // namespace
} // namespace vidmira::testing
