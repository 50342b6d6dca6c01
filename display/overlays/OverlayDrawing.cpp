#include "display/overlays/OverlayDrawing.h"

#include <QPainter>

namespace vidmira {

QFont mediumOverlayFont(const QFont& base, int pixelSize)
{
    QFont font = base;
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Medium);
    return font;
}

QPainterPath fillRoundedBackground(QPainter& painter, const QRect& rect, double radius, const QColor& color)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect), radius, radius);
    painter.fillPath(outline, color);
    return outline;
}

} // namespace vidmira
