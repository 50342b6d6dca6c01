#pragma once

#include "windowsizing/DisplayWindow.h"
#include "platform/video/CaptureFormat.h"

#include <memory>

namespace vidmira {

// Gives the main window the active capture mode's size (fitted to its screen), centres it,
// locks its shape to the mode and makes it the key window. Holds no state but the window
// system; without one there is no window and every operation only logs.
class MainWindowSizing {
public:
    explicit MainWindowSizing(std::shared_ptr<DisplayWindowSystem> windows = nullptr);

    void setWindowSystem(std::shared_ptr<DisplayWindowSystem> windows) { windows_ = std::move(windows); }

    // Main thread: the first visible main window, else the first visible window of any
    // kind (the launch, settings or about window), else absent.
    DisplayWindowPtr mainDisplayWindow() const;

    // Any thread: queues the resize to format on the main thread.
    void resizeWindow(const platform::CaptureFormatPtr& format);
    // Main thread: the aspect ratio and minimum size for format.
    void applyConstraints(const platform::CaptureFormatPtr& format);
    // Any thread: always queued on the main thread, so it follows a queued resize.
    void ensureKeyAndFirstResponder();

private:
    static DisplayWindowPtr findMainDisplayWindow(const DisplayWindowSystem* windows);
    static void resizeStep(const std::shared_ptr<DisplayWindowSystem>& windows,
                           const platform::CaptureFormatPtr& format);
    static void constrain(const DisplayWindowSystem* windows, const platform::CaptureFormatPtr& format);
    static void focusStep(const DisplayWindowSystem* windows);

    std::shared_ptr<DisplayWindowSystem> windows_;
};

} // namespace vidmira
