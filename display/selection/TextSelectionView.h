#pragma once

#include "display/selection/TextSelectionUnits.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace vidmira::display {

// The words of the picture as selectable boxes over the video, selected by clicking and
// dragging as in a document. Units are in view coordinates with the origin at the bottom
// left; the view turns them over at its edges. While loading nothing is selectable.
class TextSelectionView : public QWidget {
public:
    TextSelectionView(std::vector<TextSelectionUnit> units, bool isLoading, QWidget* parent = nullptr);

    // The selected text, or absent without a complete selection.
    std::function<void(const std::optional<QString>&)> onSelectionChange;
    std::function<void()> onCopy;
    std::function<void()> onDismiss;

    const std::vector<TextSelectionUnit>& units() const { return units_; }
    bool isLoading() const { return isLoading_; }
    std::optional<std::pair<std::size_t, std::size_t>> selection() const;

    void copySelection();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QPointF viewPoint(QPointF widgetPoint) const;
    QRectF widgetRect(const QRectF& viewRect) const;
    void publishSelection();
    void updateCursor(QPointF point);
    void dismiss();

    std::vector<TextSelectionUnit> units_;
    bool isLoading_;
    std::optional<std::size_t> anchorIndex_;
    std::optional<std::size_t> extentIndex_;
};

} // namespace vidmira::display
