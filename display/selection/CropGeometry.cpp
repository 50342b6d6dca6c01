#include "display/selection/CropGeometry.h"

#include <algorithm>
#include <cmath>

namespace vidmira::display {

namespace {

QRectF standardised(const QRectF& r) { return r.normalized(); }

// Qt's intersection of rectangles without area answers an empty one; this keeps edges.
std::optional<QRectF> intersection(const QRectF& a, const QRectF& b)
{
    const double left = std::max(a.left(), b.left());
    const double right = std::min(a.right(), b.right());
    const double bottom = std::max(a.top(), b.top()); // y up: top() is the minimum y
    const double top = std::min(a.bottom(), b.bottom());
    if (right < left || top < bottom)
        return std::nullopt;
    return QRectF(left, bottom, right - left, top - bottom);
}

QRectF integral(const QRectF& r)
{
    const double left = std::floor(r.left());
    const double top = std::floor(r.top());
    return QRectF(left, top, std::ceil(r.right()) - left, std::ceil(r.bottom()) - top);
}

} // namespace

std::optional<QRectF> renderedVideoRect(QSizeF frameSize, const QRectF& container)
{
    if (frameSize.width() <= 0 || frameSize.height() <= 0 || container.width() <= 0 || container.height() <= 0)
        return std::nullopt;
    const double scale = std::min(container.width() / frameSize.width(), container.height() / frameSize.height());
    const double w = frameSize.width() * scale;
    const double h = frameSize.height() * scale;
    return QRectF(container.center().x() - w * 0.5, container.center().y() - h * 0.5, w, h);
}

std::optional<QRectF> captureAreaFromViewRect(const QRectF& viewRect, QSizeF frameSize, const QRectF& rendered)
{
    const auto on = intersection(standardised(viewRect), rendered);
    if (!on || on->width() <= 0 || on->height() <= 0)
        return std::nullopt;
    const double sx = frameSize.width() / rendered.width();
    const double sy = frameSize.height() / rendered.height();
    // y turns over: the view's top edge (max y) becomes the frame's first row.
    const QRectF pixels(sx * (on->left() - rendered.left()), sy * (rendered.bottom() - on->bottom()),
                        sx * on->width(), sy * on->height());
    const auto area = intersection(integral(pixels), QRectF(QPointF(0, 0), frameSize));
    if (!area || area->width() < 1 || area->height() < 1)
        return std::nullopt;
    return area;
}

std::optional<QRectF> viewRectFromCaptureArea(const QRectF& area, QSizeF frameSize, const QRectF& rendered)
{
    const auto on = intersection(standardised(area), QRectF(QPointF(0, 0), frameSize));
    if (!on || on->width() <= 0 || on->height() <= 0)
        return std::nullopt;
    const double sx = rendered.width() / frameSize.width();
    const double sy = rendered.height() / frameSize.height();
    return QRectF(rendered.left() + sx * on->left(), rendered.bottom() - sy * on->bottom(), sx * on->width(),
                  sy * on->height());
}

DragHandle dragHandleAt(const QRectF& selection, QPointF point)
{
    const QRectF r = standardised(selection);
    const auto near = [&](double x, double y) {
        return std::abs(point.x() - x) <= cornerHitReach && std::abs(point.y() - y) <= cornerHitReach;
    };
    // y up: bottom() is the maximum y, the top edge on the screen.
    if (near(r.left(), r.bottom()))
        return DragHandle::topLeft;
    if (near(r.right(), r.bottom()))
        return DragHandle::topRight;
    if (near(r.left(), r.top()))
        return DragHandle::bottomLeft;
    if (near(r.right(), r.top()))
        return DragHandle::bottomRight;
    if (point.x() >= r.left() && point.x() <= r.right() && point.y() >= r.top() && point.y() <= r.bottom())
        return DragHandle::move;
    return DragHandle::none;
}

QRectF draggedSelection(DragHandle handle, const QRectF& original, QPointF delta)
{
    const double ox = original.x(), oy = original.y(), ow = original.width(), oh = original.height();
    const double dx = delta.x(), dy = delta.y();
    switch (handle) {
    case DragHandle::topLeft:
        return standardised(QRectF(ox + dx, oy, ow - dx, oh + dy));
    case DragHandle::topRight:
        return standardised(QRectF(ox, oy, ow + dx, oh + dy));
    case DragHandle::bottomLeft:
        return standardised(QRectF(ox + dx, oy + dy, ow - dx, oh - dy));
    case DragHandle::bottomRight:
        return standardised(QRectF(ox, oy + dy, ow + dx, oh - dy));
    case DragHandle::move:
        return QRectF(ox + dx, oy + dy, ow, oh);
    case DragHandle::none:
        break;
    }
    return original;
}

CropHoverCursor cropHoverCursor(const std::optional<QRectF>& selection, QPointF point)
{
    if (!selection)
        return CropHoverCursor::arrow;
    switch (dragHandleAt(*selection, point)) {
    case DragHandle::none:
        return CropHoverCursor::arrow;
    case DragHandle::move:
        return CropHoverCursor::openHand;
    default:
        return CropHoverCursor::crosshair;
    }
}

bool isSelectionLargeEnough(const std::optional<QRectF>& selection)
{
    return selection && selection->width() > 10 && selection->height() > 10;
}

} // namespace vidmira::display
