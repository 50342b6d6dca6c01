#include "display/overlays/OverlayGlyphs.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vidmira {
namespace {

// A four-pointed star with concave sides, centred on c with arm length r.
QPainterPath sparkle(QPointF c, double r)
{
    const double waist = r * 0.22;
    QPainterPath path;
    path.moveTo(c.x(), c.y() - r);
    path.quadTo(c.x() + waist, c.y() - waist, c.x() + r, c.y());
    path.quadTo(c.x() + waist, c.y() + waist, c.x(), c.y() + r);
    path.quadTo(c.x() - waist, c.y() + waist, c.x() - r, c.y());
    path.quadTo(c.x() - waist, c.y() - waist, c.x(), c.y() - r);
    path.closeSubpath();
    return path;
}

// An arrow from tail to head with an open head of the given size.
void arrow(QPainter& painter, QPointF tail, QPointF head, double headSize)
{
    painter.drawLine(tail, head);
    const QPointF d = head - tail;
    const double length = std::max(1e-9, std::hypot(d.x(), d.y()));
    const QPointF u(d.x() / length, d.y() / length);
    const QPointF n(-u.y(), u.x());
    const QPointF back = head - u * headSize;
    painter.drawLine(head, back + n * headSize);
    painter.drawLine(head, back - n * headSize);
}

} // namespace

void drawOverlayGlyph(QPainter& painter, OverlayGlyph glyph, const QRectF& box, const QColor& color,
                      double strokeWidth)
{
    const double side = std::min(box.width(), box.height());
    const QRectF r(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    // Every figure is laid out on a 0..1 square, then scaled into r.
    auto at = [&r](double x, double y) { return QPointF(r.left() + x * r.width(), r.top() + y * r.height()); };

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(color, strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);

    switch (glyph) {
    case OverlayGlyph::xmark:
        painter.drawLine(at(0.22, 0.22), at(0.78, 0.78));
        painter.drawLine(at(0.78, 0.22), at(0.22, 0.78));
        break;
    case OverlayGlyph::minus:
        painter.drawLine(at(0.18, 0.5), at(0.82, 0.5));
        break;
    case OverlayGlyph::zoomIcon: {
        // Two solid arrow heads in opposite corners, pointing away from each other.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        QPainterPath topLeft;
        topLeft.moveTo(at(0.16, 0.16));
        topLeft.lineTo(at(0.62, 0.16));
        topLeft.lineTo(at(0.16, 0.62));
        topLeft.closeSubpath();
        QPainterPath bottomRight;
        bottomRight.moveTo(at(0.84, 0.84));
        bottomRight.lineTo(at(0.38, 0.84));
        bottomRight.lineTo(at(0.84, 0.38));
        bottomRight.closeSubpath();
        painter.drawPath(topLeft);
        painter.drawPath(bottomRight);
        break;
    }
    case OverlayGlyph::pipEnter:
    case OverlayGlyph::pipExit: {
        painter.drawRoundedRect(QRectF(at(0.06, 0.16), at(0.94, 0.84)), side * 0.08, side * 0.08);
        painter.setBrush(color);
        painter.drawRect(QRectF(at(0.56, 0.54), at(0.82, 0.72)));
        painter.setBrush(Qt::NoBrush);
        if (glyph == OverlayGlyph::pipEnter)
            arrow(painter, at(0.2, 0.3), at(0.44, 0.5), side * 0.12);
        else
            arrow(painter, at(0.44, 0.5), at(0.2, 0.3), side * 0.12);
        break;
    }
    case OverlayGlyph::sparkles:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(sparkle(at(0.42, 0.58), side * 0.4));
        painter.drawPath(sparkle(at(0.8, 0.2), side * 0.19));
        painter.drawPath(sparkle(at(0.84, 0.78), side * 0.13));
        break;
    }
    painter.restore();
}

} // namespace vidmira
