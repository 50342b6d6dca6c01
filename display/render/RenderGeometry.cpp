#include "display/render/RenderGeometry.h"

#include <algorithm>

namespace vidmira {

Quad fullScreenQuad()
{
    return {{{-1, 1, 0, 1}, {-1, -1, 0, 0}, {1, -1, 1, 0}, {-1, 1, 0, 1}, {1, -1, 1, 0}, {1, 1, 1, 1}}};
}

Quad scaledQuad(float sx, float sy)
{
    auto quad = fullScreenQuad();
    for (auto& vertex : quad) {
        vertex.x *= sx;
        vertex.y *= sy;
    }
    return quad;
}

AspectScale aspectFit(int w, int h, int dw, int dh)
{
    const float a = static_cast<float>(w) / static_cast<float>(h);
    const float b = static_cast<float>(dw) / static_cast<float>(dh);
    if (a < b)
        return {a / b, 1};
    return {1, b / a};
}

namespace {

Quad cornerQuad(float left, float right, float top, float bottom)
{
    return {{{left, top, 0, 1},
             {left, bottom, 0, 0},
             {right, bottom, 1, 0},
             {left, top, 0, 1},
             {right, bottom, 1, 0},
             {right, top, 1, 1}}};
}

} // namespace

Quad metricsOverlayQuad(int tw, int th, int dw, int dh)
{
    const float right = 2.0f * static_cast<float>(tw) / static_cast<float>(dw) - 1.0f;
    const float top = 2.0f * static_cast<float>(th) / static_cast<float>(dh) - 1.0f;
    return cornerQuad(-1, right, top, -1);
}

Quad consoleOverlayQuad(int tw, int th, int dw, int dh)
{
    const float right = 2.0f * static_cast<float>(tw) / static_cast<float>(dw) - 1.0f;
    const float bottom = 1.0f - 2.0f * static_cast<float>(th) / static_cast<float>(dh);
    return cornerQuad(-1, right, 1, bottom);
}

Quad pixelQuad(PixelRect target, int dw, int dh, PixelRect source, int tw, int th)
{
    const auto along = [](int at, int length) { return static_cast<float>(at) / static_cast<float>(length); };
    const float left = 2.0f * along(target.x, dw) - 1.0f;
    const float right = 2.0f * along(target.x + target.w, dw) - 1.0f;
    const float top = 1.0f - 2.0f * along(target.y, dh);
    const float bottom = 1.0f - 2.0f * along(target.y + target.h, dh);
    const float u0 = along(source.x, tw);
    const float u1 = along(source.x + source.w, tw);
    // The programs sample at 1 - v.
    const float vTop = 1.0f - along(source.y, th);
    const float vBottom = 1.0f - along(source.y + source.h, th);
    return {{{left, top, u0, vTop},
             {left, bottom, u0, vBottom},
             {right, bottom, u1, vBottom},
             {left, top, u0, vTop},
             {right, bottom, u1, vBottom},
             {right, top, u1, vTop}}};
}

int effectiveSharpening(int sharpeningStrength)
{
    return std::clamp(sharpeningStrength, 0, 3);
}

std::optional<PicturePath> choosePicturePath(const RenderingSettings& settings, int w, int h, int dw, int dh)
{
    if (w < 1 || h < 1 || dw < 1 || dh < 1)
        return std::nullopt;
    const bool sharpen = effectiveSharpening(settings.sharpeningStrength) >= 1;
    if (settings.metalFXEnabled && (h < dh || w < dw))
        return sharpen ? PicturePath::upscaleSharpen : PicturePath::upscale;
    return sharpen ? PicturePath::basicSharpen : PicturePath::frameAsIs;
}

} // namespace vidmira
