#include "display/overlays/WidgetControlledWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace vidmira {

namespace {

int between(int from, int to, double progress)
{
    return int(std::lround(from + (to - from) * progress));
}

} // namespace

WidgetControlledWindow::WidgetControlledWindow(QWidget* window)
    : window_(window)
    , glide_(1, [this] { glideStep(); })
{
}

int WidgetControlledWindow::referenceBottom()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return 0;
    const QRect geometry = primary->geometry();
    return geometry.y() + geometry.height();
}

bool WidgetControlledWindow::isFullScreen() const
{
    return window_ && window_->isFullScreen();
}

void WidgetControlledWindow::minimize()
{
    if (window_)
        window_->showMinimized();
}

void WidgetControlledWindow::toggleFullScreen()
{
    if (!window_)
        return;
    if (window_->isFullScreen())
        window_->showNormal();
    else
        window_->showFullScreen();
}

ScreenRect WidgetControlledWindow::frame() const
{
    if (!window_)
        return {};
    // The main window has no frame of its own, so its geometry is its whole frame.
    return screenRectFromQt(glide_.isMoving() ? glideTo_ : window_->geometry(), referenceBottom());
}

void WidgetControlledWindow::setFrame(const ScreenRect& frame)
{
    if (!window_)
        return;
    glideTo_ = qtRectFromScreen(frame, referenceBottom());
    if (!window_->isVisible() || window_->isMinimized() || window_->isFullScreen()) {
        glide_.jumpTo(1);
        return;
    }
    // A glide under way starts the next one from wherever the window now stands.
    glideFrom_ = window_->geometry();
    glide_.jumpTo(0);
    glide_.moveTo(1, kFrameGlideSeconds, ValueRamp::Curve::easeInOut);
}

void WidgetControlledWindow::glideStep()
{
    if (!window_)
        return;
    const double p = glide_.value();
    const QRect step(QPoint(between(glideFrom_.left(), glideTo_.left(), p), between(glideFrom_.top(), glideTo_.top(), p)),
                     QSize(between(glideFrom_.width(), glideTo_.width(), p),
                           between(glideFrom_.height(), glideTo_.height(), p)));
    if (step != window_->geometry())
        window_->setGeometry(step);
}

std::optional<ScreenRect> WidgetControlledWindow::visibleScreenFrame() const
{
    const QScreen* screen = window_ ? window_->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return screenRectFromQt(screen->availableGeometry(), referenceBottom());
}

void WidgetControlledWindow::setFloating(bool floating)
{
    if (!window_)
        return;
    const Qt::WindowFlags flags = floating ? window_->windowFlags() | Qt::WindowStaysOnTopHint
                                           : window_->windowFlags() & ~Qt::WindowStaysOnTopHint;
    if (flags == window_->windowFlags())
        return;
    // QWidget::setWindowFlags would hide the window and make it anew; the native window
    // takes the hint in place, and the widget is told without touching the window system.
    window_->overrideWindowFlags(flags);
    if (QWindow* handle = window_->windowHandle())
        handle->setFlags(flags);
}

} // namespace vidmira
