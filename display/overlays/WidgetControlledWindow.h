#pragma once

#include "display/overlays/ControlledWindow.h"
#include "display/overlays/ValueRamp.h"

#include <QPointer>
#include <QWidget>

class QScreen;

namespace vidmira {

// The window controls' operations on a Qt top-level window. Frames are converted between
// Qt's y-down coordinates and y-up screen coordinates with the primary screen's bottom
// edge as y = 0. A new frame is reached in a short glide; meanwhile frame() already reads
// the new frame, as after a move made at once. A window that is gone reads as an empty
// frame and ignores every call.
class WidgetControlledWindow final : public ControlledWindow {
public:
    static constexpr double kFrameGlideSeconds = 0.25;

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
    void glideStep();

    QPointer<QWidget> window_;
    QRect glideFrom_;
    QRect glideTo_;
    ValueRamp glide_;
};

} // namespace vidmira
