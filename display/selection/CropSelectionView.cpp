#include "display/selection/CropSelectionView.h"

#include "foundation/Console.h"
#include "frames/CaptureAreaText.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace vidmira::display {

namespace {

const QColor dimming(0, 0, 0, 102);       // black at 0.4
const QColor outline(0, 122, 255);        // the desktop-neutral system blue
constexpr double outlineWidth = 2.0;

Qt::CursorShape shapeOf(CropHoverCursor cursor)
{
    switch (cursor) {
    case CropHoverCursor::crosshair:
        return Qt::CrossCursor;
    case CropHoverCursor::openHand:
        return Qt::OpenHandCursor;
    case CropHoverCursor::arrow:
        break;
    }
    return Qt::ArrowCursor;
}

} // namespace

CropSelectionView::CropSelectionView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

void CropSelectionView::setSelectionRect(const std::optional<QRectF>& rect)
{
    selectionRect_ = rect;
    update();
}

QPointF CropSelectionView::viewPoint(QPointF widgetPoint) const
{
    return flippedPoint(widgetPoint, height());
}

QRectF CropSelectionView::widgetRect(const QRectF& viewRect) const
{
    return flippedRect(viewRect, height());
}

void CropSelectionView::paintEvent(QPaintEvent*)
{
    if (!selectionRect_)
        return;
    QPainter painter(this);
    const QRectF selection = widgetRect(*selectionRect_);
    QPainterPath around;
    around.setFillRule(Qt::OddEvenFill);
    around.addRect(QRectF(rect()));
    around.addRect(selection);
    painter.fillPath(around, dimming);
    painter.setPen(QPen(outline, outlineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(selection);
    const double half = cornerHandleSize / 2;
    for (const QPointF corner : {selection.topLeft(), selection.topRight(), selection.bottomLeft(),
                                 selection.bottomRight()})
        painter.fillRect(QRectF(corner.x() - half, corner.y() - half, cornerHandleSize, cornerHandleSize), Qt::white);
}

void CropSelectionView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPointF point = viewPoint(event->position());
    dragStartPoint_ = point;
    if (!selectionRect_) {
        selectionRect_ = QRectF(point, QSizeF(0, 0));
        originalSelectionRect_ = *selectionRect_;
        activeDragHandle_ = DragHandle::bottomRight;
        update();
        return;
    }
    originalSelectionRect_ = *selectionRect_;
    activeDragHandle_ = dragHandleAt(*selectionRect_, point);
    // Outside the rectangle a press never starts a new one.
    if (activeDragHandle_ == DragHandle::none && onForwardedMouseDown)
        onForwardedMouseDown(event);
}

void CropSelectionView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF point = viewPoint(event->position());
    if (!(event->buttons() & Qt::LeftButton)) {
        setCursor(shapeOf(cropHoverCursor(selectionRect_, point)));
        if (selectionRect_ && onMouseMoved)
            onMouseMoved();
        // The view controller beneath sees the movement too (the idle cursor).
        event->ignore();
        return;
    }
    if (activeDragHandle_ == DragHandle::none || !selectionRect_)
        return;
    selectionRect_ = draggedSelection(activeDragHandle_, originalSelectionRect_, point - dragStartPoint_);
    update();
}

void CropSelectionView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setCursor(Qt::ArrowCursor);
    activeDragHandle_ = DragHandle::none;
    if (!selectionRect_) {
        Console::log("⚠️ No selectionRect to commit.");
        return;
    }
    Console::log(QStringLiteral("📤 mouseUp committed selectionRect: ") + captureAreaText(*selectionRect_));
    // The completion may take this view away: nothing of it is touched afterwards.
    if (onSelectionComplete)
        onSelectionComplete(selectionRect_);
}

void CropSelectionView::enterEvent(QEnterEvent*)
{
    Console::log("Mouse entered selection overlay - setting crosshair.");
    setCursor(Qt::CrossCursor);
}

void CropSelectionView::leaveEvent(QEvent*)
{
    Console::log("Mouse exited selection overlay - keeping crosshair.");
    setCursor(Qt::CrossCursor);
}

} // namespace vidmira::display
