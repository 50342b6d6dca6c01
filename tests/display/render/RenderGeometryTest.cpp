#include "display/render/RenderGeometry.h"

#include <gtest/gtest.h>

namespace vidmira {
namespace {

RenderingSettings settingsWith(int sharpening, bool upscaling)
{
    RenderingSettings settings;
    settings.sharpeningStrength = sharpening;
    settings.metalFXEnabled = upscaling;
    return settings;
}

TEST(RenderGeometryTest, PathChoice)
{
    using P = PicturePath;
    struct Case {
        int sharpening;
        bool upscaling;
        int w, h, dw, dh;
        std::optional<PicturePath> path;
    } cases[] = {
        {0, false, 1920, 1080, 3840, 2160, P::frameAsIs},
        {0, true, 1920, 1080, 3840, 2160, P::upscale},
        {3, true, 1920, 1080, 3840, 2160, P::upscaleSharpen},
        {1, true, 3840, 2160, 1920, 1080, P::basicSharpen},
        {0, true, 3840, 2160, 1920, 1080, P::frameAsIs},
        {0, true, 1920, 1080, 1920, 1080, P::frameAsIs}, // same size: never enlarged
        {0, true, 2560, 1080, 1920, 1200, P::upscale}, // less tall than the drawable
        {2, false, 1280, 720, 1920, 1080, P::basicSharpen},
        {7, false, 1280, 720, 1920, 1080, P::basicSharpen}, // clamped to high
        {-2, true, 1280, 720, 1920, 1080, P::upscale}, // clamped to off
        {0, false, 0, 720, 1920, 1080, std::nullopt},
        {0, false, 1280, 720, 1920, 0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(choosePicturePath(settingsWith(c.sharpening, c.upscaling), c.w, c.h, c.dw, c.dh), c.path)
            << c.sharpening << ' ' << c.upscaling << ' ' << c.w << 'x' << c.h << " in " << c.dw << 'x' << c.dh;
    EXPECT_EQ(effectiveSharpening(9), 3);
    EXPECT_EQ(effectiveSharpening(-1), 0);
    EXPECT_EQ(effectiveSharpening(2), 2);
}

TEST(RenderGeometryTest, AspectFit)
{
    struct Case {
        int w, h, dw, dh;
        float sx, sy;
    } cases[] = {
        {1440, 1080, 1920, 1080, 0.75f, 1.0f}, // 4:3 in 16:9: bars left and right
        {2560, 1080, 1920, 1080, 1.0f, (16.0f / 9.0f) / (2560.0f / 1080.0f)}, // 21:9: bars top and bottom
        {1920, 1080, 1920, 1080, 1.0f, 1.0f},
        {1080, 1920, 1000, 1000, 0.5625f, 1.0f},
    };
    for (const auto& c : cases) {
        const auto fit = aspectFit(c.w, c.h, c.dw, c.dh);
        EXPECT_FLOAT_EQ(fit.sx, c.sx) << c.w << 'x' << c.h;
        EXPECT_FLOAT_EQ(fit.sy, c.sy) << c.w << 'x' << c.h;
    }
    const auto quad = scaledQuad(0.75f, 1.0f);
    EXPECT_EQ(quad[0], (QuadVertex{-0.75f, 1, 0, 1}));
    EXPECT_EQ(quad[5], (QuadVertex{0.75f, 1, 1, 1}));
}

TEST(RenderGeometryTest, OverlayCorners)
{
    // A 400 x 300 texture on a 1600 x 1200 drawable covers a quarter of each side.
    const Quad metrics = metricsOverlayQuad(400, 300, 1600, 1200);
    const Quad expectedMetrics{{{-1, -0.5f, 0, 1}, {-1, -1, 0, 0}, {-0.5f, -1, 1, 0},
                                {-1, -0.5f, 0, 1}, {-0.5f, -1, 1, 0}, {-0.5f, -0.5f, 1, 1}}};
    EXPECT_EQ(metrics, expectedMetrics);
    const Quad console = consoleOverlayQuad(400, 300, 1600, 1200);
    const Quad expectedConsole{{{-1, 1, 0, 1}, {-1, 0.5f, 0, 0}, {-0.5f, 0.5f, 1, 0},
                                {-1, 1, 0, 1}, {-0.5f, 0.5f, 1, 0}, {-0.5f, 1, 1, 1}}};
    EXPECT_EQ(console, expectedConsole);
    // Larger than the drawable: reaches past the edge and is cut there.
    EXPECT_GT(consoleOverlayQuad(3200, 100, 1600, 1200)[2].x, 1.0f);
}

TEST(RenderGeometryTest, PixelQuadPlacesAPartOfATextureOnTargetPixels)
{
    // The 100 x 50 part at (20, 10) of a 200 x 100 texture onto (400, 300) of 1600 x 1200.
    const Quad quad = pixelQuad({400, 300, 100, 50}, 1600, 1200, {20, 10, 100, 50}, 200, 100);
    // Top-left corner: clip (-0.5, 0.5); the part's top row sits at v = 1 - 0.1.
    EXPECT_EQ(quad[0], (QuadVertex{-0.5f, 0.5f, 0.1f, 0.9f}));
    // Bottom-right corner: clip (-0.375, 0.41666...), u = 0.6, v = 1 - 0.6.
    EXPECT_FLOAT_EQ(quad[2].x, -0.375f);
    EXPECT_FLOAT_EQ(quad[2].y, 1.0f - 2.0f * 350.0f / 1200.0f);
    EXPECT_FLOAT_EQ(quad[2].u, 0.6f);
    EXPECT_FLOAT_EQ(quad[2].v, 0.4f);
}

} // namespace
} // namespace vidmira
