#pragma once

#include "display/overlays/ControlledWindow.h"

#include <QPointer>
#include <QWidget>

class QScreen;

namespace vidmira {

// The window controls' operations on a Qt top-level window. Frames are converted between
// Qt's y-down coordinates and y-up screen coordinates with the primary screen's bottom
// edge as y = 0. A window that is gone reads as an empty frame and ignores every call.
class WidgetControlledWindow final : public ControlledWindow {
public:
    explicit WidgetControlledWindow(QWidget* window);

    QWidget* widget() const { return window_; }

    bool isFullScreen() const override;
    void minimize() override;
    void toggleFullScreen() override;
    ScreenRect frame() const override;
    void setFrame(const ScreenRect& frame) override;
    std::optional<ScreenRect> visibleScreenFrame() const override;
    void setFloating(bool floating) override;

    // The y-down coordinate that is y = 0 in screen coordinates.
    static int referenceBottom();

private:
    QPointer<QWidget> window_;
};

} // namespace vidmira
