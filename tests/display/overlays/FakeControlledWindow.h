#pragma once

#include "display/overlays/ControlledWindow.h"

#include <vector>

namespace vidmira::testing {

// A window that only remembers what was done to it.
class FakeControlledWindow final : public ControlledWindow {
public:
    bool isFullScreen() const override { return fullScreen; }
    void minimize() override { ++minimizes; }
    void toggleFullScreen() override
    {
        ++fullScreenToggles;
        fullScreen = !fullScreen;
    }
    ScreenRect frame() const override { return currentFrame; }
    void setFrame(const ScreenRect& frame) override
    {
        currentFrame = frame;
        framesSet.push_back(frame);
    }
    std::optional<ScreenRect> visibleScreenFrame() const override { return visible; }
    void setFloating(bool value) override
    {
        floating = value;
        ++floatingChanges;
    }

    bool fullScreen = false;
    ScreenRect currentFrame{80, 100, 1280, 720};
    std::optional<ScreenRect> visible = ScreenRect{0, 0, 1440, 875};
    bool floating = false;
    int minimizes = 0;
    int fullScreenToggles = 0;
    int floatingChanges = 0;
    std::vector<ScreenRect> framesSet;
};

class FakeWindowControlsTarget final : public WindowControlsTarget {
public:
    ControlledWindow* mainDisplayWindow() override { return hasWindow ? &window : nullptr; }
    void requestTermination() override { ++terminations; }

    FakeControlledWindow window;
    bool hasWindow = true;
    int terminations = 0;
};

} // namespace vidmira::testing
