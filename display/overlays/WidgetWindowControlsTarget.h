#pragma once

#include "display/overlays/ControlledWindow.h"
#include "display/overlays/WidgetControlledWindow.h"

#include <functional>
#include <optional>

class QWidget;

namespace vidmira {

// The window controls' target for an application of Qt windows: each operation asks the
// lookup for the main display window anew, so the controls always act on the window that
// is the main one at the time of the click, and quitting goes to the given callback.
class WidgetWindowControlsTarget final : public WindowControlsTarget {
public:
    WidgetWindowControlsTarget(std::function<QWidget*()> findMainDisplayWindow,
                               std::function<void()> requestTermination);

    ControlledWindow* mainDisplayWindow() override;
    void requestTermination() override;

private:
    std::function<QWidget*()> find_;
    std::function<void()> terminate_;
    std::optional<WidgetControlledWindow> current_;
};

} // namespace vidmira
