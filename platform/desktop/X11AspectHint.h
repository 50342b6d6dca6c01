#pragma once

#include <QSize>

class QWindow;

namespace vidmira::platform {

// Asks the X11 window manager to keep window at width:height while the user resizes it
// (the aspect fields of WM_NORMAL_HINTS). Qt has no such constraint and rewrites the hints
// whenever it changes the window's geometry or minimum size, so callers apply it after
// those. Does nothing off X11 or for a window without a native handle.
void setX11AspectRatioHint(QWindow* window, QSize ratio);

} // namespace vidmira::platform
