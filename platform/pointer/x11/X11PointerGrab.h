#pragma once

#include "platform/pointer/PointerGrab.h"

namespace vidmira::platform {

// The X11 pointer grab: the window's events only, the pointer confined to it.
class X11PointerGrab final : public PointerGrab {
public:
    ~X11PointerGrab() override;
    bool grab(QWidget& window) override;
    void release() override;
    void warp(QPoint global) override;

private:
    bool grabbed_ = false;
};

} // namespace vidmira::platform
