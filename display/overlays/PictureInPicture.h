#pragma once

#include "display/overlays/ScreenGeometry.h"

#include <optional>

namespace vidmira {

class ControlledWindow;

// Whether the main window is shrunk into a screen corner, and the frame to restore. It
// lasts as long as the process: nothing but the picture-in-picture button changes it, so
// moving or resizing the window meanwhile leaves it as it is. Main thread only.
struct PipState {
    bool isInPipMode = false;
    std::optional<ScreenRect> previousWindowFrame;
};

// The main window's state, one for the process, so that window controls made anew for the
// same window still know where it came from.
PipState& mainWindowPipState();

// Moves the window into the corner nearest to it, floating above other windows, or back
// to its saved frame when it is already there. Without a window or a screen nothing
// changes in either direction.
void pipWindowToNearestCorner(ControlledWindow* window, PipState& state);

} // namespace vidmira
