#include "display/overlays/ControlButton.h"

#include <QPainter>

namespace vidmira {
namespace {

// The glyph's line weight at this size, like a bold 14-point symbol.
constexpr double kStrokeWidth = 2.2;

} // namespace

ControlButton::ControlButton(QWidget* parent)
    : QAbstractButton(parent)
    , glyphOpacity_(0, [this] { update(); })
{
    setFixedSize(kDiameter, kDiameter);
    setFocusPolicy(Qt::NoFocus);
}

void ControlButton::setLook(const ControlButtonLook& look)
{
    if (look == look_)
        return;
    look_ = look;
    setToolTip(look.toolTip);
    if (look.disabled)
        glyphOpacity_.jumpTo(0);
    update();
}

void ControlButton::setBarOpacity(double opacity)
{
    barOpacity_ = opacity;
    update();
}

void ControlButton::setHovering(bool hovering)
{
    // A disabled button's hover handler does nothing, so its glyph never shows.
    if (look_.disabled || hovering == hovering_)
        return;
    hovering_ = hovering;
    glyphOpacity_.moveTo(hovering ? 1.0 : 0.0, kGlyphFadeSeconds, ValueRamp::Curve::easeInOut);
}

void ControlButton::enterEvent(QEnterEvent* event)
{
    setHovering(true);
    QAbstractButton::enterEvent(event);
}

void ControlButton::leaveEvent(QEvent* event)
{
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

void ControlButton::paintEvent(QPaintEvent*)
{
    if (barOpacity_ <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setOpacity(barOpacity_);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look_.fill);
    painter.drawEllipse(QRectF(0, 0, kDiameter, kDiameter));

    const double glyph = look_.disabled ? 0.0 : glyphOpacity_.value();
    if (glyph <= 0)
        return;
    painter.setOpacity(barOpacity_ * glyph);
    const double inset = (kDiameter - kGlyphBox) / 2;
    drawOverlayGlyph(painter, look_.glyph, QRectF(inset, inset, kGlyphBox, kGlyphBox), glyphColor(look_.fill),
                     kStrokeWidth);
}

} // namespace vidmira
