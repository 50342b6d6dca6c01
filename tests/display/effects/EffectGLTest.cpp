#include "foundation/Console.h"
#include "effects/BuiltInEffects.h"
#include "display/effects/EffectGL.h"
#include "display/effects/EffectPass.h"
#include "display/effects/EffectShaderText.h"
#include "display/effects/VideoEffectEngine.h"
#include "tests/display/effects/GlPictures.h"
#include "tests/support/EglTestContext.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

using namespace vidmira;

namespace {

VideoEffect customEffect(const QString& source, const QString& id = QStringLiteral("probe"))
{
    VideoEffect effect;
    effect.id = id;
    effect.name = QStringLiteral("Probe");
    effect.source = source;
    return effect;
}

const VideoEffect& builtIn(const char* id)
{
    for (const VideoEffect& effect : allBuiltInEffects()) {
        if (effect.id == QLatin1String(id))
            return effect;
    }
    return rollingScanlinesExample();
}

QImage filled(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGBA8888);
    image.fill(colour);
    return image;
}

// A picture with detail everywhere: no two neighbouring pixels alike.
QImage patterned(QSize size)
{
    QImage image(size, QImage::Format_RGBA8888);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixelColor(x, y, QColor((x * 37 + y * 11) % 256, (x * 5 + y * 53) % 256, (x * y * 7 + 13) % 256));
    }
    return image;
}

bool near(QColor actual, double r, double g, double b, int tolerance = 2)
{
    return std::abs(actual.red() - int(std::lround(r * 255))) <= tolerance
        && std::abs(actual.green() - int(std::lround(g * 255))) <= tolerance
        && std::abs(actual.blue() - int(std::lround(b * 255))) <= tolerance;
}

std::string describe(QColor c)
{
    return "(" + std::to_string(c.red()) + ", " + std::to_string(c.green()) + ", " + std::to_string(c.blue()) + ")";
}

class EffectGLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        context = vidmira::testing::EglTestContext::create(&error);
        ASSERT_TRUE(context) << error;
        ASSERT_TRUE(context->makeCurrent());
        engine = VideoEffectEngine::make();
        ASSERT_TRUE(engine);
        pass = std::make_unique<EffectPass>();
        Console::resetForTesting();
    }

    void TearDown() override
    {
        vidmira::testing::releasePictureTarget(drawable);
        glDeleteTextures(1, &picture);
        pass.reset();
        engine.reset();
        if (context)
            context->doneCurrent();
    }

    void upload(const QImage& frame)
    {
        glDeleteTextures(1, &picture);
        picture = vidmira::testing::uploadPicture(frame);
        frameSize = frame.size();
    }

    void prepareTarget(QSize size)
    {
        if (drawable.size == size)
            return;
        vidmira::testing::releasePictureTarget(drawable);
        drawable = vidmira::testing::makePictureTarget(size);
        target = EffectTarget{drawable.framebuffer, size, true};
    }

    QImage readTarget() { return vidmira::testing::readPictureTarget(drawable); }

    // Draws the effect over the frame into a drawable of the given size; the values not
    // given take their defaults. Nothing when the pass declined.
    std::optional<QImage> run(const VideoEffect& effect, const QImage& frame, QSize drawable,
                              const EffectValueMap& values = {}, double now = 0)
    {
        upload(frame);
        prepareTarget(drawable);
        EffectValueMap all = effect.defaultValues();
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            all.insert(it.key(), it.value());
        if (!pass->draw(*engine, effect, effect.resolvedValues(all), picture, frameSize, target, now))
            return std::nullopt;
        return readTarget();
    }

    QImage runOrFail(const VideoEffect& effect, const QImage& frame, const EffectValueMap& values = {},
                     QSize drawable = QSize(64, 48))
    {
        auto image = run(effect, frame, drawable, values);
        EXPECT_TRUE(image) << effect.id.toStdString() << ": " << engine->compileError(effect.id).value_or(QString()).toStdString();
        return image.value_or(QImage());
    }

    std::unique_ptr<vidmira::testing::EglTestContext> context;
    std::unique_ptr<VideoEffectEngine> engine;
    std::unique_ptr<EffectPass> pass;
    GLuint picture = 0;
    QSize frameSize;
    vidmira::testing::GlPictureTarget drawable;
    EffectTarget target;
};

int countLines(const QString& text) { return int(text.count(QLatin1Char('\n'))); }

} // namespace

TEST_F(EffectGLTest, EveryShippedSourceValidates)
{
    QList<VideoEffect> shipped = allBuiltInEffects();
    shipped.append(rollingScanlinesExample());
    for (const VideoEffect& effect : shipped)
        EXPECT_EQ(VideoEffectEngine::validate(effect), std::nullopt) << effect.id.toStdString();
}

TEST_F(EffectGLTest, IdentityEffectEqualsThePlainPicture)
{
    const VideoEffect identity = customEffect(
        QStringLiteral("vec4 effectMain(VertexOut v, sampler2D source, EffectUniforms u) { return texture(source, v.texCoord); }"));
    const QImage frame = patterned(QSize(64, 48));
    EXPECT_EQ(runOrFail(identity, frame), frame);

    // A narrower frame is pillarboxed in black, as the plain path shows it.
    const QImage narrow = runOrFail(identity, filled(QSize(32, 48), Qt::white));
    EXPECT_EQ(narrow.pixelColor(2, 24), QColor(Qt::black));
    EXPECT_EQ(narrow.pixelColor(32, 24), QColor(Qt::white));
    EXPECT_EQ(narrow.pixelColor(61, 24), QColor(Qt::black));
}

TEST_F(EffectGLTest, TexCoordRunsFromTopLeftToBottomRight)
{
    const VideoEffect gradient = customEffect(
        QStringLiteral("vec4 effectMain(VertexOut v, sampler2D source, EffectUniforms u) { return vec4(v.texCoord, 0.0, 1.0); }"));
    const QImage image = runOrFail(gradient, filled(QSize(64, 48), Qt::gray));
    EXPECT_TRUE(near(image.pixelColor(0, 0), 0, 0, 0, 4)) << describe(image.pixelColor(0, 0));
    EXPECT_TRUE(near(image.pixelColor(63, 47), 1, 1, 0, 4)) << describe(image.pixelColor(63, 47));
    EXPECT_TRUE(near(image.pixelColor(63, 0), 1, 0, 0, 4)) << describe(image.pixelColor(63, 0));

    // The position member counts pixels from the top left too.
    const VideoEffect position = customEffect(QStringLiteral(
        "vec4 effectMain(VertexOut v, sampler2D source, EffectUniforms u) { return vec4(v.position.xy / 255.0, 0.0, 1.0); }"));
    const QImage pixels = runOrFail(position, filled(QSize(64, 48), Qt::gray));
    EXPECT_TRUE(near(pixels.pixelColor(10, 3), 10.5 / 255, 3.5 / 255, 0, 1)) << describe(pixels.pixelColor(10, 3));
}

TEST_F(EffectGLTest, UniformsReachTheShader)
{
    VideoEffect effect = customEffect(QStringLiteral(
        "vec4 effectMain(VertexOut v, sampler2D source, EffectUniforms u)\n"
        "{ return vec4(u.videoOrigin.x, u.videoSize.x, u.params[0] + u.params[23] + u.time, u.resolution.x / 1000.0); }"));
    for (int i = 0; i < 24; ++i)
        effect.parameters.append({QStringLiteral("p%1").arg(i), QString(), 0, 1, i == 0 ? 0.25 : (i == 23 ? 0.5 : 0)});
    upload(filled(QSize(48, 48), Qt::gray));
    prepareTarget(QSize(64, 48));
    ASSERT_TRUE(pass->draw(*engine, effect, effect.resolvedValues({}), picture, frameSize, target, 10.0));
    QImage image = readTarget();
    EXPECT_TRUE(near(image.pixelColor(5, 5), 0.125, 0.75, 0.75, 1)) << describe(image.pixelColor(5, 5));
    EXPECT_NEAR(image.pixelColor(5, 5).alpha(), std::lround(0.064 * 255), 1);
    // Half a second later the clock has moved on by as much.
    ASSERT_TRUE(pass->draw(*engine, effect, effect.resolvedValues({}), picture, frameSize, target, 10.125));
    image = readTarget();
    EXPECT_TRUE(near(image.pixelColor(5, 5), 0.125, 0.75, 0.875, 1)) << describe(image.pixelColor(5, 5));
}

TEST_F(EffectGLTest, MissingEffectMainIsReportedOnceAndThePassDeclines)
{
    const VideoEffect broken = customEffect(QStringLiteral("vec4 somethingElse() { return vec4(1.0); }"), QStringLiteral("broken"));
    EXPECT_EQ(VideoEffectEngine::validate(broken), QStringLiteral("The effect has no 'effectMain' fragment function."));

    for (int frame = 0; frame < 3; ++frame)
        EXPECT_FALSE(run(broken, filled(QSize(8, 8), Qt::white), QSize(8, 8)));
    const QString message = QStringLiteral("Effect 'Probe' has no 'effectMain' fragment function.");
    EXPECT_EQ(engine->compileError(QStringLiteral("broken")), message);
    // The same failing text is compiled and logged once, not on every frame.
    EXPECT_EQ(Console::recentLogLines(15).filter(QStringLiteral("⚠️ ") + message).size(), 1);

    // A fixed source under the same id compiles on the next draw and clears the error.
    VideoEffect fixed = broken;
    fixed.source = QStringLiteral("vec4 effectMain(VertexOut v, sampler2D s, EffectUniforms u) { return vec4(1.0, 0.0, 0.0, 1.0); }");
    const auto image = run(fixed, filled(QSize(8, 8), Qt::white), QSize(8, 8));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelColor(4, 4), QColor(Qt::red));
    EXPECT_EQ(engine->compileError(QStringLiteral("broken")), std::nullopt);
    // Broken again: a changed text is tried (and reported) once more.
    EXPECT_FALSE(run(broken, filled(QSize(8, 8), Qt::white), QSize(8, 8)));
    EXPECT_EQ(Console::recentLogLines(15).filter(QStringLiteral("⚠️ ") + message).size(), 2);
}

TEST_F(EffectGLTest, CompilerMessagesCountLinesFromThePrelude)
{
    const VideoEffect effect = customEffect(QStringLiteral("// line 1\n// line 2\nfloat broken = ;\n"));
    const std::optional<QString> error = VideoEffectEngine::validate(effect);
    ASSERT_TRUE(error);
    const int line = countLines(effectPrelude()) + 3;
    EXPECT_TRUE(error->contains(QStringLiteral(":%1(").arg(line))) << error->toStdString();

    EXPECT_FALSE(run(effect, filled(QSize(8, 8), Qt::white), QSize(8, 8)));
    EXPECT_TRUE(engine->compileError(effect.id)->startsWith(QStringLiteral("Effect 'Probe' failed to compile: ")));
}

TEST_F(EffectGLTest, MetalSourcesAndMissingContextGetTheirTexts)
{
    const VideoEffect metal = customEffect(QStringLiteral(
        "#include <metal_stdlib>\nusing namespace metal;\nfragment float4 effectMain(VertexOut in [[stage_in]]) { return 1; }\n"));
    const QString text = QStringLiteral("This effect is written in Metal Shading Language; effect sources here are GLSL 3.30 "
                                        "(see the Rolling Scanlines example).");
    EXPECT_EQ(VideoEffectEngine::validate(metal), text);
    EXPECT_FALSE(run(metal, filled(QSize(8, 8), Qt::white), QSize(8, 8)));
    EXPECT_EQ(engine->compileError(metal.id), QStringLiteral("Effect 'Probe' failed to compile: ") + text);

    context->doneCurrent();
    EXPECT_EQ(VideoEffectEngine::validate(builtIn("crt")), QStringLiteral("OpenGL is not available on this system."));
    ASSERT_TRUE(context->makeCurrent());
}

TEST_F(EffectGLTest, ScreenTextureFollowsTheDrawableSize)
{
    const VideoEffect& pixelate = builtIn("pixelate");
    EXPECT_TRUE(run(pixelate, filled(QSize(16, 16), Qt::white), QSize(16, 16)));
    EXPECT_EQ(pass->screenTextureSize(), QSize(16, 16));
    EXPECT_TRUE(run(pixelate, filled(QSize(16, 16), Qt::white), QSize(32, 20)));
    EXPECT_EQ(pass->screenTextureSize(), QSize(32, 20));
    EXPECT_FALSE(run(pixelate, filled(QSize(16, 16), Qt::white), QSize(0, 20)));
    pass->releaseScreenTexture();
    EXPECT_EQ(pass->screenTextureSize(), QSize());
    EXPECT_TRUE(run(pixelate, filled(QSize(16, 16), Qt::white), QSize(32, 20)));
}

TEST_F(EffectGLTest, FmodHelpersKeepTheDividendsSign)
{
    QList<VideoEffect> shipped = allBuiltInEffects();
    shipped.append(rollingScanlinesExample());
    int probed = 0;
    for (const VideoEffect& effect : shipped) {
        const qsizetype at = effect.source.indexOf(QLatin1String("float fmod("));
        if (at < 0)
            continue;
        ++probed;
        const QString helper = effect.source.mid(at, effect.source.indexOf(QLatin1Char('\n'), at) - at);
        // fmod(-1.25, 1) is -0.25 (GLSL's mod would give 0.75); fmod(1.25, 1) is 0.25.
        const VideoEffect probe = customEffect(
            helper + QStringLiteral("\nvec4 effectMain(VertexOut v, sampler2D s, EffectUniforms u)\n"
                                    "{ return vec4(-fmod(-1.25, 1.0), fmod(1.25, 1.0), fmod(-1.25, 1.0) < 0.0 ? 1.0 : 0.0, 1.0); }"),
            QStringLiteral("fmod-") + effect.id);
        const QImage image = runOrFail(probe, filled(QSize(4, 4), Qt::black), {}, QSize(4, 4));
        EXPECT_TRUE(near(image.pixelColor(1, 1), 0.25, 0.25, 1, 1)) << effect.id.toStdString() << describe(image.pixelColor(1, 1));
    }
    EXPECT_GE(probed, 2);
}

TEST_F(EffectGLTest, GameBoyShadesByLevel)
{
    const VideoEffect& gameBoy = builtIn("gameboy");
    struct Case {
        QColor source;
        double grayscale;
        double r, g, b;
    };
    const Case cases[] = {
        {Qt::black, 0, 0.06, 0.22, 0.06},
        {Qt::white, 0, 0.61, 0.74, 0.06},
        {QColor(96, 96, 96), 0, 0.19, 0.38, 0.19},
        {Qt::black, 1, 0, 0, 0},
        {QColor(96, 96, 96), 1, 1.0 / 3, 1.0 / 3, 1.0 / 3},
        {QColor(160, 160, 160), 1, 2.0 / 3, 2.0 / 3, 2.0 / 3},
        {Qt::white, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        const QImage image = runOrFail(gameBoy, filled(QSize(64, 48), c.source), {{QStringLiteral("grayscale"), c.grayscale}});
        for (QPoint p : {QPoint(0, 0), QPoint(33, 20), QPoint(63, 47)})
            EXPECT_TRUE(near(image.pixelColor(p), c.r, c.g, c.b, 1)) << describe(c.source) << " " << describe(image.pixelColor(p));
    }
}

TEST_F(EffectGLTest, DitheredLightsThePixelsAtOrBelowTheLevel)
{
    const VideoEffect& dithered = builtIn("dithered");
    struct Case {
        QColor source;
        double gamma;
        int litPer64;
    };
    const Case cases[] = {
        {QColor(128, 128, 128), 0, 33}, // 0.502: entries 0..32 of 64
        {Qt::black, 0, 1},
        {Qt::white, 0, 64},
        {Qt::black, 1, 1},
        {QColor(128, 128, 128), 1, 47}, // 0.502^0.4545 = 0.731: entries 0..46
    };
    for (const Case& c : cases) {
        const QImage image = runOrFail(dithered, filled(QSize(64, 48), c.source), {{QStringLiteral("gamma"), c.gamma}});
        // Every 8 x 8 block of the drawable lights the same count, on every channel alike.
        for (int by = 0; by < 48; by += 8) {
            for (int bx = 0; bx < 64; bx += 8) {
                int lit = 0;
                for (int y = by; y < by + 8; ++y) {
                    for (int x = bx; x < bx + 8; ++x) {
                        const QColor pixel = image.pixelColor(x, y);
                        EXPECT_TRUE(pixel == QColor(Qt::white) || pixel == QColor(Qt::black)) << describe(pixel);
                        lit += pixel == QColor(Qt::white);
                    }
                }
                EXPECT_EQ(lit, c.litPer64) << describe(c.source) << " block " << bx << "," << by;
            }
        }
        // The matrix's first entry (0) is always lit at the block's top left.
        EXPECT_EQ(image.pixelColor(8, 8), QColor(Qt::white));
    }
}

TEST_F(EffectGLTest, AsciiArtDrawsTheSolidBlockOnWhiteAndNothingOnBlack)
{
    const VideoEffect& ascii = builtIn("ascii-art");
    const QImage white = runOrFail(ascii, filled(QSize(64, 48), Qt::white), {{QStringLiteral("cellSize"), 8}});
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            const int row = y % 8;
            const int column = x % 8;
            const bool lit = row >= 1 && row <= 5 && column >= 1 && column <= 6;
            const QColor pixel = white.pixelColor(x, y);
            EXPECT_TRUE(lit ? near(pixel, 0.3, 1.0, 0.4, 1) : pixel == QColor(Qt::black)) << x << "," << y << describe(pixel);
        }
    }
    const QImage black = runOrFail(ascii, filled(QSize(64, 48), Qt::black));
    EXPECT_EQ(black, filled(QSize(64, 48), Qt::black));
}

TEST_F(EffectGLTest, PixelateAtBlockSizeOneIsTheIdentity)
{
    const QImage frame = patterned(QSize(64, 48));
    EXPECT_EQ(runOrFail(builtIn("pixelate"), frame, {{QStringLiteral("granularity"), 1}}), frame);
    // Larger blocks show one colour each: the colour at the block's centre.
    const QImage blocks = runOrFail(builtIn("pixelate"), frame, {{QStringLiteral("granularity"), 8}});
    EXPECT_EQ(blocks.pixelColor(0, 0), blocks.pixelColor(7, 7));
    EXPECT_NE(blocks.pixelColor(7, 7), blocks.pixelColor(8, 7));
}

TEST_F(EffectGLTest, VectorPhosphorDrawsOnlyEdges)
{
    const VideoEffect& vector = builtIn("vector-phosphor");
    EXPECT_EQ(runOrFail(vector, filled(QSize(64, 48), Qt::white)), filled(QSize(64, 48), Qt::black));
    QImage half = filled(QSize(64, 48), Qt::black);
    for (int y = 0; y < 48; ++y)
        for (int x = 32; x < 64; ++x)
            half.setPixelColor(x, y, Qt::white);
    const QImage edge = runOrFail(vector, half);
    EXPECT_TRUE(near(edge.pixelColor(32, 24), 0.6, 1.0, 0.8, 1))
        << describe(edge.pixelColor(32, 24));
    EXPECT_EQ(edge.pixelColor(10, 24), QColor(Qt::black));
    EXPECT_EQ(edge.pixelColor(50, 24), QColor(Qt::black));
}

TEST_F(EffectGLTest, CrtWarpsCornersOffTheTubeFace)
{
    const VideoEffect& crt = builtIn("crt");
    const EffectValueMap flat{{QStringLiteral("curvature"), 0}, {QStringLiteral("cornerRadius"), 0},
                              {QStringLiteral("vignette"), 0}, {QStringLiteral("scanlineIntensity"), 0},
                              {QStringLiteral("maskType"), 0}, {QStringLiteral("glow"), 0},
                              {QStringLiteral("brightness"), 1}, {QStringLiteral("contrast"), 1}};
    const QImage frame = patterned(QSize(64, 48));
    EXPECT_EQ(runOrFail(crt, frame, flat), frame); // every grading step neutral: the picture itself

    EffectValueMap curved = flat;
    curved.insert(QStringLiteral("curvature"), 0.5);
    const QImage warped = runOrFail(crt, filled(QSize(64, 48), Qt::white), curved);
    EXPECT_EQ(warped.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(warped.pixelColor(63, 47), QColor(Qt::black));
    EXPECT_EQ(warped.pixelColor(32, 24), QColor(Qt::white));

    // maskType 1.4 is still the aperture grille: pure red, green, blue columns of 1 and 0.4.
    EffectValueMap grille = flat;
    grille.insert(QStringLiteral("maskType"), 1.4);
    grille.insert(QStringLiteral("maskIntensity"), 1);
    grille.insert(QStringLiteral("maskScale"), 1);
    const QImage masked = runOrFail(crt, filled(QSize(64, 48), Qt::white), grille);
    EXPECT_TRUE(near(masked.pixelColor(30, 20), 1, 0.4, 0.4, 1)) << describe(masked.pixelColor(30, 20));
    EXPECT_TRUE(near(masked.pixelColor(31, 20), 0.4, 1, 0.4, 1)) << describe(masked.pixelColor(31, 20));
    EXPECT_TRUE(near(masked.pixelColor(32, 20), 0.4, 0.4, 1, 1)) << describe(masked.pixelColor(32, 20));
}

TEST_F(EffectGLTest, ColourEffectsAtTheirNeutralSettings)
{
    const QImage frame = patterned(QSize(64, 48));
    // Chromatic Aberration without amount or vignette shows the source unchanged.
    EXPECT_EQ(runOrFail(builtIn("chromatic-aberration"), frame,
                        {{QStringLiteral("amount"), 0}, {QStringLiteral("vignette"), 0}}),
              frame);

    // Black & White TV without noise and scanlines: contrast-adjusted grey, darker at the edges.
    const QImage grey = runOrFail(builtIn("bw-tv"), filled(QSize(64, 48), QColor(153, 153, 153)),
                                  {{QStringLiteral("noise"), 0}, {QStringLiteral("scanline"), 0}});
    const double centre = (0.6 - 0.5) * 1.2 + 0.5;
    EXPECT_TRUE(near(grey.pixelColor(32, 24), centre, centre, centre, 2)) << describe(grey.pixelColor(32, 24));
    EXPECT_LT(grey.pixelColor(0, 0).red(), grey.pixelColor(32, 24).red());

    // Phosphor Terminal's tint 1 is amber; without flicker the picture holds still.
    const EffectValueMap amber{{QStringLiteral("tint"), 1}, {QStringLiteral("glow"), 0}, {QStringLiteral("scanline"), 0},
                               {QStringLiteral("flicker"), 0}, {QStringLiteral("brightness"), 1}};
    const QImage terminal = runOrFail(builtIn("phosphor-terminal"), filled(QSize(64, 48), QColor(128, 128, 128)), amber);
    const double l = 128.0 / 255;
    EXPECT_TRUE(near(terminal.pixelColor(10, 10), l, 0.72 * l, 0.25 * l, 2)) << describe(terminal.pixelColor(10, 10));

    // Dot Matrix: a cell corner lies outside the dot, its centre shows the tinted level.
    const QImage dots = runOrFail(builtIn("dot-matrix"), filled(QSize(64, 48), Qt::white), {{QStringLiteral("dotSize"), 8}});
    EXPECT_EQ(dots.pixelColor(8, 8), QColor(Qt::black));
    EXPECT_TRUE(near(dots.pixelColor(12, 12), 0.25, 1.0, 0.35, 8)) << describe(dots.pixelColor(12, 12));
}

TEST_F(EffectGLTest, AnimatedEffectsDrawAPicture)
{
    for (const char* id : {"old-tv", "rolling-scanlines"}) {
        const VideoEffect& effect = builtIn(id);
        const auto image = run(effect, patterned(QSize(64, 48)), QSize(64, 48), {}, 3.0);
        ASSERT_TRUE(image) << id;
        int nonBlack = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                nonBlack += image->pixelColor(x, y) != QColor(Qt::black);
        EXPECT_GT(nonBlack, 64 * 48 / 2) << id;
    }
}
