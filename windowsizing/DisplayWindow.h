#pragma once

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <memory>
#include <optional>
#include <vector>

namespace vidmira {

// One top-level window as the capture controller's sizing code sees it. Rectangles are in
// the desktop's global coordinates (points); the sizing maths is symmetric, so it needs no
// conversion between y-up and y-down. Main thread only.
class DisplayWindow {
public:
    virtual ~DisplayWindow() = default;

    // The borderless main window (an AlwaysKeyWindow), as opposed to the launch,
    // settings or about window.
    virtual bool isMainDisplayWindow() const = 0;
    virtual bool isVisible() const = 0;
    virtual bool isFullScreen() const = 0;
    virtual bool canBecomeKey() const = 0;

    // Without a title bar the frame equals the content rectangle.
    virtual QRectF frame() const = 0;
    // The visible frame of the screen the window stands on; absent when it has none.
    virtual std::optional<QRectF> screenVisibleFrame() const = 0;

    virtual void setContentSize(QSizeF size) = 0;
    virtual void setFrameOrigin(QPointF origin) = 0;
    virtual void setContentAspectRatio(QSize ratio) = 0;
    virtual void setContentMinSize(QSize size) = 0;

    virtual void makeKeyAndOrderFront() = 0;
    // Gives the content view keyboard focus; false when the window has no content view.
    virtual bool makeContentViewFirstResponder() = 0;
};

using DisplayWindowPtr = std::shared_ptr<DisplayWindow>;

// The application's windows and screens. Main thread only.
class DisplayWindowSystem {
public:
    virtual ~DisplayWindowSystem() = default;

    // Every top-level window, in the application's window-list order.
    virtual std::vector<DisplayWindowPtr> windows() const = 0;
    // The visible frame of the primary screen; absent when there is no screen.
    virtual std::optional<QRectF> mainScreenVisibleFrame() const = 0;
};

} // namespace vidmira
