#include "display/overlays/WindowControls.h"

#include "foundation/Console.h"
#include "display/overlays/ControlButton.h"
#include "display/overlays/ControlledWindow.h"
#include "display/overlays/OverlayDrawing.h"

#include <QEvent>
#include <QPainter>

namespace vidmira {
namespace {

const QColor kBarBackground = QColor::fromRgbF(0, 0, 0, 0.5f);

} // namespace

WindowControls::WindowControls(QWidget* host, WindowControlsTarget& target, PipState& pipState)
    : QWidget(host)
    , target_(target)
    , pipState_(pipState)
    , opacity_(0, [this] { opacityChanged(); })
{
    setGeometry(frameInHost());
    for (std::size_t i = 0; i < kWindowControlOrder.size(); ++i) {
        const WindowControl control = kWindowControlOrder[i];
        auto* button = new ControlButton(this);
        button->move(kEndSpace + int(i) * (ControlButton::kDiameter + kSpacing), (kHeight - ControlButton::kDiameter) / 2);
        connect(button, &QAbstractButton::clicked, this, [this, control] { run(control); });
        buttons_[i] = button;
    }
    refreshLooks();
    opacityChanged();
    if (host)
        host->installEventFilter(this);
    raise();
    show();
}

QRect WindowControls::frameInHost()
{
    return QRect(kInset + (kAreaWidth - kBarWidth) / 2, kInset, kBarWidth, kHeight);
}

ControlButton* WindowControls::button(WindowControl control) const
{
    for (std::size_t i = 0; i < kWindowControlOrder.size(); ++i) {
        if (kWindowControlOrder[i] == control)
            return buttons_[i];
    }
    return nullptr;
}

bool WindowControls::eventFilter(QObject* watched, QEvent* event)
{
    // Pinned to the top-left corner, so only a host that lays out its children anew
    // could move it; keep it where it belongs whatever the host does.
    if (watched == parentWidget() && event->type() == QEvent::Resize && geometry() != frameInHost())
        setGeometry(frameInHost());
    return QWidget::eventFilter(watched, event);
}

void WindowControls::enterEvent(QEnterEvent* event)
{
    // Qt shows tooltips only in the active window unless the window asks otherwise; a
    // floating picture-in-picture window is seldom the active one.
    if (QWidget* top = window(); top && top != this)
        top->setAttribute(Qt::WA_AlwaysShowToolTips, true);
    setHovering(true);
    QWidget::enterEvent(event);
}

void WindowControls::leaveEvent(QEvent* event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

void WindowControls::setHovering(bool hovering)
{
    if (hovering == hovering_)
        return;
    hovering_ = hovering;
    refreshLooks();
    if (hovering)
        opacity_.moveTo(1.0, kFadeInSeconds, ValueRamp::Curve::easeInOut);
    else
        opacity_.jumpTo(0.0);
}

bool WindowControls::inFullScreen() const
{
    ControlledWindow* window = target_.mainDisplayWindow();
    return window && window->isFullScreen();
}

void WindowControls::refreshLooks()
{
    const bool fullScreen = inFullScreen();
    for (std::size_t i = 0; i < kWindowControlOrder.size(); ++i)
        buttons_[i]->setLook(controlButtonLook(kWindowControlOrder[i], fullScreen, pipState_.isInPipMode));
}

void WindowControls::opacityChanged()
{
    const double opacity = opacity_.value();
    for (ControlButton* button : buttons_)
        button->setBarOpacity(opacity);
    update();
}

void WindowControls::run(WindowControl control)
{
    switch (control) {
    case WindowControl::quit:
        target_.requestTermination();
        return;
    case WindowControl::minimize: {
        ControlledWindow* window = target_.mainDisplayWindow();
        if (window && !window->isFullScreen())
            window->minimize();
        return;
    }
    case WindowControl::fullScreen:
        Console::log("fullscreen zoom button clicked");
        if (ControlledWindow* window = target_.mainDisplayWindow())
            window->toggleFullScreen();
        return;
    case WindowControl::pictureInPicture:
        if (!inFullScreen())
            pipWindowToNearestCorner(target_.mainDisplayWindow(), pipState_);
        return;
    }
}

void WindowControls::paintEvent(QPaintEvent*)
{
    const double opacity = opacity_.value();
    if (opacity <= 0)
        return;
    QPainter painter(this);
    painter.setOpacity(opacity);
    fillRoundedBackground(painter, rect(), kHeight / 2.0, kBarBackground);
}

} // namespace vidmira
