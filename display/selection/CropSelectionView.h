#pragma once

#include "display/selection/CropGeometry.h"

#include <QWidget>

#include <functional>
#include <optional>

class QMouseEvent;

namespace vidmira::display {

// A rectangle over the video, drawn by dragging and adjusted at its corners or moved from
// inside; everything around it is dimmed. One class serves the interactive selection and
// the outline of the committed capture area, which differ only in their callbacks. The
// rectangle is in view coordinates (origin bottom left, y up); the view turns it over at
// its edges. With mouse tracking on, hovering shapes the pointer: the crosshair on a
// corner, the open hand inside, the arrow elsewhere.
class CropSelectionView final : public QWidget {
    Q_OBJECT

public:
    explicit CropSelectionView(QWidget* parent = nullptr);

    // At every left-button release, with the rectangle as it then stands.
    std::function<void(const std::optional<QRectF>&)> onSelectionComplete;
    // A left-button press outside the rectangle and its corners.
    std::function<void(QMouseEvent*)> onForwardedMouseDown;
    // The pointer moved over the rectangle's view without a button held.
    std::function<void()> onMouseMoved;

    const std::optional<QRectF>& selectionRect() const { return selectionRect_; }
    void setSelectionRect(const std::optional<QRectF>& rect);
    DragHandle activeDragHandle() const { return activeDragHandle_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPointF viewPoint(QPointF widgetPoint) const;
    QRectF widgetRect(const QRectF& viewRect) const;

    std::optional<QRectF> selectionRect_;
    DragHandle activeDragHandle_ = DragHandle::none;
    QPointF dragStartPoint_;
    QRectF originalSelectionRect_;
};

} // namespace vidmira::display
