#pragma once

#include "windowsizing/DisplayWindow.h"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace vidmira {

class AlwaysKeyWindow;

// One top-level widget as the capture controller's sizing code sees it.
class QtDisplayWindow final : public DisplayWindow {
public:
    explicit QtDisplayWindow(QWidget* widget) : widget_(widget) {}

    QWidget* widget() const { return widget_; }

    bool isMainDisplayWindow() const override;
    bool isVisible() const override;
    bool isFullScreen() const override;
    bool canBecomeKey() const override;
    QRectF frame() const override;
    std::optional<QRectF> screenVisibleFrame() const override;
    void setContentSize(QSizeF size) override;
    void setFrameOrigin(QPointF origin) override;
    void setContentAspectRatio(QSize ratio) override;
    void setContentMinSize(QSize size) override;
    void makeKeyAndOrderFront() override;
    bool makeContentViewFirstResponder() override;

private:
    AlwaysKeyWindow* mainWindow() const;

    QPointer<QWidget> widget_;
};

// The application's top-level widgets as the capture controller's sizing code sees them.
class QtDisplayWindows final : public DisplayWindowSystem {
public:
    std::vector<DisplayWindowPtr> windows() const override;
    std::optional<QRectF> mainScreenVisibleFrame() const override;

    // The application's top-level widgets in the order their windows were made (the window
    // list's order); widgets without a native window yet come last.
    static std::vector<QWidget*> orderedTopLevelWidgets();
    // The widget behind a window that this system handed out; nullptr for any other.
    static QWidget* widgetOf(const DisplayWindowPtr& window);
};

} // namespace vidmira
