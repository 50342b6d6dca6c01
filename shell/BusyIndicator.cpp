/*
 * Draws a faint full ring with a brighter arc over it and advances the arc from a timer. The timer
 * runs only between the show and hide events, so a hidden indicator costs no repaints.
 */
#include "shell/BusyIndicator.h"

#include <QPainter>

#include <cmath>

namespace vidmira {

namespace {
constexpr int normalSize = 32;
}

BusyIndicator::BusyIndicator(double scale, QWidget* parent) : QWidget(parent), scale_(scale)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    turn_.setInterval(40);
    // At 12 degrees every 40 ms, a full turn takes 30 ticks, or 1.2 seconds.
    connect(&turn_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 12) % 360;
        update();
    });
}

QSize BusyIndicator::sizeHint() const
{
    const int side = static_cast<int>(std::lround(normalSize * scale_));
    return {side, side};
}

void BusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double pen = 3.0 * scale_;
    const QRectF ring = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    painter.setPen(QPen(QColor(255, 255, 255, 50), pen));
    painter.drawEllipse(ring);
    painter.setPen(QPen(QColor(235, 235, 235), pen, Qt::SolidLine, Qt::RoundCap));
    // drawArc counts in sixteenths of a degree, anticlockwise, so the negated start turns the arc
    // clockwise.
    painter.drawArc(ring, -angle_ * 16, 100 * 16);
}

void BusyIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    turn_.start();
}

void BusyIndicator::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    turn_.stop();
}

} // namespace vidmira
