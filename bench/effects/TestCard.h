#pragma once

#include <QImage>
#include <QSize>

namespace vidmira::bench {

// A picture with what effects act on: colour bars, a grey ramp, fine lines, hard edges
// and text. Needs a GUI application for the text (the offscreen platform will do).
QImage makeTestCard(QSize size);

// Uploads an image as an RGBA8 texture with its top row first; returns the texture.
unsigned uploadTexture(const QImage& image);

// An RGBA8 texture of the given size with a framebuffer on it, top row first as the
// renderer's drawables are.
struct Drawable {
    unsigned texture = 0;
    unsigned framebuffer = 0;
    QSize size;
};
Drawable makeDrawable(QSize size);
QImage readDrawable(const Drawable& drawable);

} // namespace vidmira::bench
