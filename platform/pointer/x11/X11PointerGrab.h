#pragma once

#include "platform/pointer/PointerGrab.h"

namespace vidmira::platform {

// The X11 pointer grab: the window's events only, the pointer confined to it, the cursor
// blank (an override cursor, so Qt keeps track of it).
class X11PointerGrab final : public PointerGrab {
public:
    ~X11PointerGrab() override;
    bool grab(QWidget& window) override;
    void release() override;
    void warp(QPoint global) override;

private:
    bool grabbed_ = false;
    bool cursorBlank_ = false;
};

} // namespace vidmira::platform
