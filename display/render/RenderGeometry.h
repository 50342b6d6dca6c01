#pragma once

#include "renderingsettings/RenderingSettings.h"

#include <array>
#include <optional>

namespace vidmira {

// One vertex of a quad: clip-space x and y, then the texture coordinates u and v.
struct QuadVertex {
    float x, y, u, v;
    friend bool operator==(const QuadVertex&, const QuadVertex&) = default;
};
// Six vertices drawn as two triangles; v = 1 on the top edge, and the fragment programs
// sample at (u, 1 - v) because textures hold the top row at v = 0.
using Quad = std::array<QuadVertex, 6>;

Quad fullScreenQuad();
// The full-screen quad with x scaled by sx and y by sy.
Quad scaledQuad(float sx, float sy);

struct AspectScale {
    float sx = 1;
    float sy = 1;
    friend bool operator==(const AspectScale&, const AspectScale&) = default;
};

// Fits a w x h picture into a dw x dh target, centred, with black bars where the aspect
// ratios differ. All sizes must be at least 1.
AspectScale aspectFit(int w, int h, int dw, int dh);

// The overlays sit at one texel per target pixel: the metrics table at the bottom left,
// the log at the top left (drawn second, so on top where they meet).
Quad metricsOverlayQuad(int tw, int th, int dw, int dh);
Quad consoleOverlayQuad(int tw, int th, int dw, int dh);

// A rectangle in pixels, x to the right and y down from the top-left corner.
struct PixelRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// Draws the part of a tw x th texture at source (its pixels, top row 0) onto target, in
// a dw x dh framebuffer. All sizes must be at least 1.
Quad pixelQuad(PixelRect target, int dw, int dh, PixelRect source, int tw, int th);

// What happens to the frame between its texture and the final pass.
enum class PicturePath {
    frameAsIs, // the final pass scales the frame texture itself
    basicSharpen, // scaled to the drawable, then sharpened
    upscale, // the upscaler enlarges it to the drawable
    upscaleSharpen, // enlarged, then sharpened
};

// Sharpening levels outside 0..3 are clamped here; the setting keeps what the user gave.
int effectiveSharpening(int sharpeningStrength);

// The path for a w x h frame in a dw x dh drawable; nothing when any size is below 1.
// The upscaler only enlarges: a frame at least as large in both dimensions never gets it.
std::optional<PicturePath> choosePicturePath(const RenderingSettings& settings, int w, int h, int dw, int dh);

} // namespace vidmira
