#pragma once

#include <QFont>
#include <QImage>
#include <QStringList>

#include <optional>

namespace vidmira {

// How an overlay lays out its lines: a monospaced font of fontPixelSize, each line
// fontPixelSize + lineGap high, margin on every side, the first line at the top.
struct OverlayLayout {
    int fontPixelSize;
    int lineGap;
    int margin;
};

// The overlays' font: fixed pitch, medium weight, sized in pixels so that the image's
// arithmetic does not depend on the screen's resolution.
QFont overlayFont(int pixelSize);

// Translucent black (alpha 0.75) with the lines in white, cut at the tail when too wide.
// Width = widest line + 2 margins, height = lines x line height + 2 margins, fractions
// dropped. The bytes are red, green, blue, alpha with premultiplied alpha. Absent when the
// image cannot be made.
std::optional<QImage> drawOverlayImage(const QStringList& lines, const OverlayLayout& layout);

} // namespace vidmira
