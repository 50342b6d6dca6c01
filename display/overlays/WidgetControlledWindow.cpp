#include "display/overlays/WidgetControlledWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace vidmira {

WidgetControlledWindow::WidgetControlledWindow(QWidget* window)
    : window_(window)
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
    return screenRectFromQt(window_->geometry(), referenceBottom());
}

void WidgetControlledWindow::setFrame(const ScreenRect& frame)
{
    if (window_)
        window_->setGeometry(qtRectFromScreen(frame, referenceBottom()));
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
