#pragma once

#include <QSize>

#include <optional>

class QWindow;

namespace vidmira::platform {

// What the X11 window manager keeps while the user resizes a window: its aspect ratio and
// its smallest size (those fields of WM_NORMAL_HINTS). Neither limits the sizes the
// program sets itself.
struct X11SizeHints {
    std::optional<QSize> aspectRatio;
    std::optional<QSize> minimumSize;
};

// Writes hints into the window's WM_NORMAL_HINTS, keeping the other fields. Qt has no such
// constraints and rewrites the hints whenever it changes the window's geometry, so callers
// apply them after those changes. Does nothing off X11 or for a window without a native
// handle.
void setX11SizeHints(QWindow* window, const X11SizeHints& hints);

} // namespace vidmira::platform
