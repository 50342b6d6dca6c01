#pragma once

#include <QPoint>

class QWidget;

namespace vidmira::platform {

// Holds the desktop's pointer in one window while its motion goes elsewhere: grabbed,
// confined to the window, and put back where it is wanted. How the cursor looks meanwhile
// is the caller's business.
class PointerGrab {
public:
    virtual ~PointerGrab() = default;
    // True when the pointer is now held in the window.
    virtual bool grab(QWidget& window) = 0;
    virtual void release() = 0;
    // Moves the cursor to a point in Qt's global coordinates.
    virtual void warp(QPoint global) = 0;
};

} // namespace vidmira::platform
