#pragma once

#include "display/overlays/ScreenGeometry.h"

#include <optional>

namespace vidmira {

// What the window controls do to the main display window. Frames are y-up screen
// coordinates. WidgetControlledWindow implements it for a Qt top-level window.
class ControlledWindow {
public:
    virtual ~ControlledWindow() = default;

    virtual bool isFullScreen() const = 0;
    virtual void minimize() = 0;
    virtual void toggleFullScreen() = 0;

    virtual ScreenRect frame() const = 0;
    virtual void setFrame(const ScreenRect& frame) = 0;

    // The usable part (without panels) of the window's screen, else of the primary
    // screen; absent when there is neither.
    virtual std::optional<ScreenRect> visibleScreenFrame() const = 0;

    // Floating keeps the window above ordinary windows; off puts it back among them.
    virtual void setFloating(bool floating) = 0;
};

// Where the window controls find their window and how they quit. The application
// implements it: the main display window is the first visible main window, else the
// first visible window, else none.
class WindowControlsTarget {
public:
    virtual ~WindowControlsTarget() = default;

    // nullptr when there is no visible window.
    virtual ControlledWindow* mainDisplayWindow() = 0;

    // Starts the application's orderly termination.
    virtual void requestTermination() = 0;
};

} // namespace vidmira
