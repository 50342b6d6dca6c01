#pragma once

#include "platform/pointer/PointerGrab.h"

#include <optional>

namespace vidmira::testing {

// Records what the forwarding asked of the desktop's pointer.
class FakePointerGrab final : public platform::PointerGrab {
public:
    bool grabbed = false;
    int grabs = 0;
    std::optional<QPoint> lastWarp;

    bool grab(QWidget&) override
    {
        ++grabs;
        grabbed = true;
        return true;
    }
    void release() override { grabbed = false; }
    void warp(QPoint global) override { lastWarp = global; }
};

} // namespace vidmira::testing
