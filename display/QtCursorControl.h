#pragma once

#include "display/DisplayServices.h"

namespace vidmira {

// The desktop's pointer: hidden with a blank override cursor, balanced by the caller.
class QtCursorControl final : public CursorControl {
public:
    bool applicationActive() const override;
    bool isKeyWindow(const QWidget& view) const override;
    bool crosshairShown(const QWidget& view) const override;
    bool pointerInside(const QWidget& view) const override;
    void hide() override;
    void unhide() override;
};

} // namespace vidmira
