#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace vidmira {

// The overlays' small line drawings, all our own artwork, each drawn to fit a square box.
enum class OverlayGlyph {
    xmark,    // quit
    minus,    // minimise
    zoomIcon, // full screen: two arrow heads pointing apart
    pipEnter, // a window with a small inner window and an arrow into it
    pipExit,  // the same with the arrow out of it
    sparkles, // the automation badge
};

// Draws glyph centred in box, kept square, in color. strokeWidth sets the line weight.
void drawOverlayGlyph(QPainter& painter, OverlayGlyph glyph, const QRectF& box, const QColor& color,
                      double strokeWidth);

} // namespace vidmira
