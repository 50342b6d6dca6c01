#pragma once

#include <QImage>
#include <QSize>

namespace vidmira::testing {

// Uploads an image as an RGBA8 texture with linear filtering and clamped edges, its top
// row first as every texture of the renderer holds it. Needs a current GL context.
unsigned uploadPicture(const QImage& image);

// An RGBA8 texture with a framebuffer on it, to draw into and read back; top row first
// as the renderer's drawables are.
struct GlPictureTarget {
    unsigned texture = 0;
    unsigned framebuffer = 0;
    QSize size;
};
GlPictureTarget makePictureTarget(QSize size);
void releasePictureTarget(GlPictureTarget& target);
// The target's pixels, top row first.
QImage readPictureTarget(const GlPictureTarget& target);

} // namespace vidmira::testing
