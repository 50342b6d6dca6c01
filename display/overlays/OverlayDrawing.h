#pragma once

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRect>

class QPainter;

namespace vidmira {

// The overlays' text: the widget's font at a pixel size, medium weight.
QFont mediumOverlayFont(const QFont& base, int pixelSize);

// Fills rect as a rounded rectangle in a translucent colour and returns its outline, so
// that the content can be clipped to it.
QPainterPath fillRoundedBackground(QPainter& painter, const QRect& rect, double radius, const QColor& color);

} // namespace vidmira
