/*
 * Presents Qt top-level widgets through the window interface that the sizing code works with. Each
 * wrapper holds a QPointer, so it can outlive its widget: queries then return false or an empty
 * value, and changes do nothing. Calls go to AlwaysKeyWindow's own methods when the widget is one,
 * and to plain QWidget calls, or nothing, otherwise. The window system makes the wrappers afresh
 * on each listing.
 */
#include "shell/QtDisplayWindows.h"

#include "shell/AlwaysKeyWindow.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace vidmira {

namespace {

QPoint rounded(QPointF point)
{
    return {static_cast<int>(std::lround(point.x())), static_cast<int>(std::lround(point.y()))};
}

} // namespace

// A deleted widget gives nullptr here too, so callers with a fallback still have to test widget_.
AlwaysKeyWindow* QtDisplayWindow::mainWindow() const
{
    return qobject_cast<AlwaysKeyWindow*>(widget_.data());
}

bool QtDisplayWindow::isMainDisplayWindow() const
{
    return mainWindow() != nullptr;
}

bool QtDisplayWindow::isVisible() const
{
    // Qt counts a minimised window as visible; for finding the window to size and focus it
    // is not, or a mode change would restore it and take the user's keys.
    return widget_ && widget_->isVisible() && !widget_->isMinimized();
}

bool QtDisplayWindow::isFullScreen() const
{
    return widget_ && widget_->isFullScreen();
}

// The main window qualifies whatever its flags say; any other widget must not carry the flag that
// refuses focus.
bool QtDisplayWindow::canBecomeKey() const
{
    return widget_ && (mainWindow() || !widget_->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
}

// The frame includes the window manager's decorations, unlike the size given to setContentSize.
QRectF QtDisplayWindow::frame() const
{
    return widget_ ? QRectF(widget_->frameGeometry()) : QRectF();
}

std::optional<QRectF> QtDisplayWindow::screenVisibleFrame() const
{
    if (!widget_ || !widget_->screen())
        return std::nullopt;
    return QRectF(widget_->screen()->availableGeometry());
}

void QtDisplayWindow::setContentSize(QSizeF size)
{
    // Sizes are cut to whole pixels while origins are rounded: a width of 639.8 becomes 639, but
    // an x of 639.8 becomes 640.
    const QSize whole(static_cast<int>(size.width()), static_cast<int>(size.height()));
    if (auto* window = mainWindow())
        window->setContentSize(whole);
    else if (widget_)
        widget_->resize(whole);
}

void QtDisplayWindow::setFrameOrigin(QPointF origin)
{
    if (auto* window = mainWindow())
        window->setFrameOrigin(rounded(origin));
    else if (widget_)
        widget_->move(rounded(origin));
}

// Only the main window keeps a ratio; for any other widget the call has no effect.
void QtDisplayWindow::setContentAspectRatio(QSize ratio)
{
    if (auto* window = mainWindow())
        window->setContentAspectRatio(ratio);
}

void QtDisplayWindow::setContentMinSize(QSize size)
{
    if (auto* window = mainWindow())
        window->setContentMinSize(size);
    // A stand-in of fixed size (the settings, About or launch window) cannot be resized by
    // the user, so it has no minimum to set; a minimum would make it resizable.
    else if (widget_ && widget_->minimumSize() != widget_->maximumSize())
        widget_->setMinimumSize(size);
}

void QtDisplayWindow::makeKeyAndOrderFront()
{
    if (!widget_)
        return;
    // show() alone would leave a minimised window minimised, so it is restored first.
    if (widget_->isMinimized())
        widget_->showNormal();
    widget_->show();
    widget_->raise();
    widget_->activateWindow();
}

bool QtDisplayWindow::makeContentViewFirstResponder()
{
    if (!widget_)
        return false;
    // The main window has a separate content view, which may be null; any other widget takes the
    // focus itself.
    QWidget* content = mainWindow() ? mainWindow()->contentView() : widget_.data();
    if (!content)
        return false;
    content->setFocus(Qt::OtherFocusReason);
    return true;
}

// A null pointer or another DisplayWindow type fails the cast and gives nullptr.
QWidget* QtDisplayWindows::widgetOf(const DisplayWindowPtr& window)
{
    const auto* qt = dynamic_cast<const QtDisplayWindow*>(window.get());
    return qt ? qt->widget() : nullptr;
}

std::vector<QWidget*> QtDisplayWindows::orderedTopLevelWidgets()
{
    const QWindowList order = QGuiApplication::allWindows();
    std::vector<std::pair<qsizetype, QWidget*>> ranked;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isWindow())
            continue;
        const qsizetype index = widget->windowHandle() ? order.indexOf(widget->windowHandle()) : -1;
        // A widget with no listed window ranks after all the listed ones, and the stable sort
        // keeps such widgets in their given order. With three windows listed, widgets at index 2,
        // none and 0 rank 2, 3 and 0, so the third comes first and the second last.
        ranked.emplace_back(index < 0 ? order.size() : index, widget);
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<QWidget*> widgets;
    for (const auto& [index, widget] : ranked)
        widgets.push_back(widget);
    return widgets;
}

// Two calls give different wrappers for the same widget, so compare windows by widgetOf, not by
// pointer.
std::vector<DisplayWindowPtr> QtDisplayWindows::windows() const
{
    std::vector<DisplayWindowPtr> result;
    for (QWidget* widget : orderedTopLevelWidgets())
        result.push_back(std::make_shared<QtDisplayWindow>(widget));
    return result;
}

std::optional<QRectF> QtDisplayWindows::mainScreenVisibleFrame() const
{
    if (QScreen* screen = QGuiApplication::primaryScreen())
        return QRectF(screen->availableGeometry());
    return std::nullopt;
}

} // namespace vidmira
