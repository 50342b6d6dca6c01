#include "display/selection/TextSelectionView.h"

#include "display/selection/CropGeometry.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vidmira::display {

TextSelectionView::TextSelectionView(std::vector<TextSelectionUnit> units, bool isLoading, QWidget* parent)
    : QWidget(parent)
    , units_(std::move(units))
    , isLoading_(isLoading)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    // The I-beam shows over the words (over everything while loading), the arrow elsewhere.
    setMouseTracking(true);
    setCursor(isLoading_ ? Qt::IBeamCursor : Qt::ArrowCursor);
}

void TextSelectionView::updateCursor(QPointF point)
{
    setCursor(isLoading_ || unitIndexAt(units_, point) ? Qt::IBeamCursor : Qt::ArrowCursor);
}

void TextSelectionView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateCursor(viewPoint(mapFromGlobal(QCursor::pos())));
}

std::optional<std::pair<std::size_t, std::size_t>> TextSelectionView::selection() const
{
    if (!anchorIndex_ || !extentIndex_)
        return std::nullopt;
    return std::pair{std::min(*anchorIndex_, *extentIndex_), std::max(*anchorIndex_, *extentIndex_)};
}

QPointF TextSelectionView::viewPoint(QPointF widgetPoint) const
{
    return flippedPoint(widgetPoint, height());
}

QRectF TextSelectionView::widgetRect(const QRectF& viewRect) const
{
    return flippedRect(viewRect, height());
}

void TextSelectionView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (isLoading_) {
        painter.fillRect(event->rect(), QColor(0, 0, 0, int(0.1 * 255 + 0.5)));
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const auto selected = selection();
    QColor accent = palette().color(QPalette::Highlight);
    for (std::size_t i = 0; i < units_.size(); ++i) {
        const bool inSelection = selected && i >= selected->first && i <= selected->second;
        accent.setAlphaF(inSelection ? 0.38f : 0.14f);
        QPainterPath path;
        path.addRoundedRect(widgetRect(units_[i].rect.adjusted(-2, -1, 2, 1)), 2, 2);
        painter.fillPath(path, accent);
    }
}

void TextSelectionView::mousePressEvent(QMouseEvent* event)
{
    if (isLoading_)
        return;
    const auto hit = unitIndexAt(units_, viewPoint(event->position()));
    if (event->button() == Qt::RightButton) {
        if (!hit) {
            dismiss();
            return;
        }
        const auto selected = selection();
        if (!selected || *hit < selected->first || *hit > selected->second) {
            anchorIndex_ = extentIndex_ = *hit;
            publishSelection();
        }
        // The menu pops up and this handler returns: a recognition result, a dismissal or
        // termination may remove the view while the menu is open, and the menu goes with it.
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        connect(menu->addAction(QStringLiteral("Copy")), &QAction::triggered, this, [this] { copySelection(); });
        menu->popup(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (!hit) {
        dismiss();
        return;
    }
    anchorIndex_ = extentIndex_ = *hit;
    publishSelection();
}

void TextSelectionView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF point = viewPoint(event->position());
    updateCursor(point);
    if (!(event->buttons() & Qt::LeftButton)) {
        // The view controller beneath sees the movement too (the idle cursor).
        event->ignore();
        return;
    }
    if (isLoading_ || !anchorIndex_)
        return;
    auto hit = unitIndexAt(units_, point);
    extentIndex_ = hit ? hit : nearestUnitIndex(units_, point);
    publishSelection();
}

void TextSelectionView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    if ((event->modifiers() & Qt::ControlModifier) && event->key() == Qt::Key_C && selection()) {
        copySelection();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TextSelectionView::copySelection()
{
    if (onCopy)
        onCopy();
}

void TextSelectionView::publishSelection()
{
    const auto selected = selection();
    if (!selected) {
        if (onSelectionChange)
            onSelectionChange(std::nullopt);
        return;
    }
    if (onSelectionChange)
        onSelectionChange(selectedUnitsText(units_, selected->first, selected->second));
    update();
}

void TextSelectionView::dismiss()
{
    if (onDismiss)
        onDismiss();
}

} // namespace vidmira::display
