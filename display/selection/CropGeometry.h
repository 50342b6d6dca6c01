#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace vidmira::display {

// Geometry of the capture-area selection, in view coordinates with the origin at the
// bottom left and y growing upwards (the frame's pixels count from the top left).

// The newest frame's pixel size and where it is drawn in the view.
struct VideoGeometry {
    QSizeF frameSize;
    QRectF renderedRect;
    friend bool operator==(const VideoGeometry&, const VideoGeometry&) = default;
};

// Between a widget's own y-down coordinates and view coordinates (y up) in a view of the
// given height; each is its own inverse.
inline QPointF flippedPoint(QPointF point, double height) { return {point.x(), height - point.y()}; }
inline QRectF flippedRect(const QRectF& rect, double height)
{
    return {rect.x(), height - rect.y() - rect.height(), rect.width(), rect.height()};
}

// Where a frame of frameSize pixels is drawn in container: aspect-fit and centred.
// Absent when either size is not positive.
std::optional<QRectF> renderedVideoRect(QSizeF frameSize, const QRectF& container);

// A view rectangle as frame pixels: its part over the drawn video, turned over in y,
// grown outwards to whole pixels and clipped to the frame. Absent when nothing of a
// pixel remains.
std::optional<QRectF> captureAreaFromViewRect(const QRectF& viewRect, QSizeF frameSize, const QRectF& rendered);

// A capture area (frame pixels) as the view rectangle it covers; absent when it lies off
// the frame.
std::optional<QRectF> viewRectFromCaptureArea(const QRectF& area, QSizeF frameSize, const QRectF& rendered);

// What a mouse-down on a selection grabs. Corners as seen on the screen: top is max y.
enum class DragHandle { none, topLeft, topRight, bottomLeft, bottomRight, move };

// Half the side of the square around each corner that grabs it.
inline constexpr double cornerHitReach = 10.0;
// Side of the drawn corner squares.
inline constexpr double cornerHandleSize = 10.0;

// The corner hit (tested top left, top right, bottom left, bottom right), else move
// inside the rectangle, else none.
DragHandle dragHandleAt(const QRectF& selection, QPointF point);

// The rectangle after dragging handle by delta from original, standardised.
QRectF draggedSelection(DragHandle handle, const QRectF& original, QPointF delta);

// The pointer over a selection: the crosshair on a corner, the open hand inside, the
// arrow elsewhere and while nothing is drawn.
enum class CropHoverCursor { arrow, crosshair, openHand };
CropHoverCursor cropHoverCursor(const std::optional<QRectF>& selection, QPointF point);

// An interactive selection counts only when wider and higher than 10 points.
bool isSelectionLargeEnough(const std::optional<QRectF>& selection);

} // namespace vidmira::display
