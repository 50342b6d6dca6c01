#pragma once

#include "capture/DisplayWindow.h"

#include <QWidget>

#include <vector>

namespace vidmira {

// The application's top-level widgets as the capture controller's sizing code sees them.
class QtDisplayWindows final : public DisplayWindowSystem {
public:
    std::vector<DisplayWindowPtr> windows() const override;
    std::optional<QRectF> mainScreenVisibleFrame() const override;

    // The application's top-level widgets in the order their windows were made (the window
    // list's order); widgets without a native window yet come last.
    static std::vector<QWidget*> orderedTopLevelWidgets();
};

} // namespace vidmira
