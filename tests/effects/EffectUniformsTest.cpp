#include "effects/EffectClock.h"
#include "effects/EffectUniforms.h"
#include "effects/MetalSourceCheck.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>

using namespace vidmira;

namespace {

float wordAt(const QByteArray& bytes, int offset)
{
    const quint32 bits = qFromLittleEndian<quint32>(bytes.constData() + offset);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

TEST(EffectUniforms, RecordForAPillarboxedFrame)
{
    std::vector<float> params{0.25f, 2.0f, -3.0f};
    const QByteArray bytes = makeEffectUniforms(QSize(1440, 1080), QSize(1920, 1080), 1.5f, params).bytes();
    ASSERT_EQ(bytes.size(), 128);
    EXPECT_EQ(wordAt(bytes, 0), 1920.0f);
    EXPECT_EQ(wordAt(bytes, 4), 1080.0f);
    EXPECT_EQ(wordAt(bytes, 8), 0.125f);
    EXPECT_EQ(wordAt(bytes, 12), 0.0f);
    EXPECT_EQ(wordAt(bytes, 16), 0.75f);
    EXPECT_EQ(wordAt(bytes, 20), 1.0f);
    EXPECT_EQ(wordAt(bytes, 24), 1.5f);
    EXPECT_EQ(wordAt(bytes, 28), 0.25f);
    EXPECT_EQ(wordAt(bytes, 32), 2.0f);
    EXPECT_EQ(wordAt(bytes, 36), -3.0f);
    for (int offset = 40; offset < 128; offset += 4)
        EXPECT_EQ(wordAt(bytes, offset), 0.0f) << offset;
}

TEST(EffectUniforms, LetterboxAndParameterSlots)
{
    const EffectUniforms wide = makeEffectUniforms(QSize(1920, 800), QSize(1920, 1200), 0, {});
    EXPECT_FLOAT_EQ(wide.videoSize()[0], 1.0f);
    EXPECT_NEAR(wide.videoSize()[1], 2.0 / 3.0, 1e-6);
    EXPECT_FLOAT_EQ(wide.videoOrigin()[1], (1.0f - wide.videoSize()[1]) / 2);

    std::vector<float> thirty;
    for (int i = 0; i < 30; ++i)
        thirty.push_back(float(i + 1));
    const QByteArray bytes = makeEffectUniforms(QSize(4, 3), QSize(4, 3), 0, thirty).bytes();
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(wordAt(bytes, 28 + 4 * i), float(i + 1));
    EXPECT_EQ(wordAt(bytes, 124), 0.0f); // padding, not the 25th value
}

TEST(EffectClock, StartsAtZeroPerRunOfEffectFrames)
{
    EffectClock clock;
    EXPECT_EQ(clock.effectFrame(100.0), 0.0f);
    EXPECT_EQ(clock.effectFrame(100.5), 0.5f);
    // Another effect without a plain frame between: the clock runs on.
    EXPECT_EQ(clock.effectFrame(101.0), 1.0f);
    clock.plainFrame();
    EXPECT_EQ(clock.effectFrame(200.0), 0.0f);
    EXPECT_EQ(clock.effectFrame(200.25), 0.25f);
}

TEST(MetalSourceCheck, FindsMetalOnlyOutsideComments)
{
    struct Case {
        const char* source;
        bool metal;
    };
    const Case cases[] = {
        {"#include <metal_stdlib>\n", true},
        {"using  namespace metal;\n", true},
        {"fragment float4 f(VertexOut in [[stage_in]]) {}", true},
        {"constant U& u [[buffer(0)]]", true},
        {"texture2d<float> t", true},
        {"// texture2d<float> in a comment\nvec4 effectMain() {}", false},
        {"/* using namespace metal; [[stage_in]] */ vec4 x;", false},
        {"vec4 effectMain(VertexOut v, sampler2D s, EffectUniforms u) { return texture(s, v.texCoord); }", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(looksLikeMetalSource(QString::fromUtf8(c.source)), c.metal) << c.source;
}
