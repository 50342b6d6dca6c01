/*
 * Paints a widget's background as a vertical dark gradient scaled to its current height.
 */
#include "shell/VisualEffectBlur.h"

#include <QPainter>

namespace vidmira {

VisualEffectBlur::VisualEffectBlur(QWidget* parent) : QWidget(parent)
{
    // paintEvent covers the whole rect, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VisualEffectBlur::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient shade(0, 0, 0, height());
    shade.setColorAt(0, QColor(46, 46, 50));
    shade.setColorAt(1, QColor(30, 30, 33));
    painter.fillRect(rect(), shade);
}

} // namespace vidmira
