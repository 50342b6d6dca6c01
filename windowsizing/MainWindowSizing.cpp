/*
 * Fits the main window to a capture format in a task queued on the main thread: look up the
 * window, compute a size and centred origin, apply them, set the constraints, then queue a second
 * task for key focus. The steps are static and receive the window system as an argument, so queued
 * work never touches the MainWindowSizing object. Each step looks the window up again instead of
 * passing it along, since windows can open, close or hide between tasks.
 */
#include "windowsizing/MainWindowSizing.h"

#include "foundation/Console.h"
#include "windowsizing/MainWindowGeometry.h"
#include "platform/dispatch/MainThread.h"

#include <cmath>

namespace vidmira {

namespace {

const char* const noFormatMessage = "❌ No active format available to resize the window.";
const char* const noWindowMessage = "❌ No window available to resize.";

// Drops the fraction instead of rounding, so 1279.9 is logged as 1279.
QString wholeNumber(double value)
{
    return QString::number(static_cast<qint64>(std::trunc(value)));
}

} // namespace

MainWindowSizing::MainWindowSizing(std::shared_ptr<DisplayWindowSystem> windows) : windows_(std::move(windows)) {}

DisplayWindowPtr MainWindowSizing::mainDisplayWindow() const
{
    return findMainDisplayWindow(windows_.get());
}

// Two passes make the main window win regardless of list order: with a visible settings window
// listed before a visible main window, the main one is still returned. A hidden main window is
// passed over in both.
DisplayWindowPtr MainWindowSizing::findMainDisplayWindow(const DisplayWindowSystem* windows)
{
    if (!windows)
        return nullptr;
    const auto all = windows->windows();
    for (const auto& window : all) {
        if (window->isMainDisplayWindow() && window->isVisible())
            return window;
    }
    for (const auto& window : all) {
        if (window->isVisible())
            return window;
    }
    return nullptr;
}

void MainWindowSizing::resizeWindow(const platform::CaptureFormatPtr& format)
{
    // resizeStep and constrain dereference format unchecked, so null has to be stopped here.
    if (!format) {
        Console::log(noFormatMessage);
        return;
    }
    // The captured shared pointers keep the window system and format alive until the task runs,
    // even if setWindowSystem has since installed another system; the task still uses the one
    // captured here.
    platform::postToMain([windows = windows_, format] { resizeStep(windows, format); });
}

void MainWindowSizing::resizeStep(const std::shared_ptr<DisplayWindowSystem>& windows,
                                  const platform::CaptureFormatPtr& format)
{
    const auto window = findMainDisplayWindow(windows.get());
    if (!window) {
        Console::log(noWindowMessage);
        return;
    }
    // Returning here also skips the constraints and the focus step.
    if (window->isFullScreen()) {
        Console::log("💨 Skipping window resize (currently in fullscreen mode).");
        return;
    }
    const auto visible = usableVisibleFrame(window->screenVisibleFrame(), windows->mainScreenVisibleFrame());
    if (!visible) {
        Console::log("❌ No screen found for window.");
        return;
    }
    const auto size = fittedContentSize(format->width(), format->height(), visible->size());
    if (!size) {
        Console::log(QStringLiteral("❌ The active format has no size to fit the window to: ")
                     + QString::number(format->width()) + u'x' + QString::number(format->height()) + u'.');
        return;
    }
    // Read before any change, so both comparisons below are against the window's old geometry.
    const QRectF frame = window->frame();
    if (frame.width() != size->width() || frame.height() != size->height()) {
        window->setContentSize(*size);
        Console::log(QStringLiteral("🪟 Resized window to fit video: ") + wholeNumber(size->width()) + u'x'
                     + wholeNumber(size->height()) + QStringLiteral(", screen max: ") + wholeNumber(visible->width())
                     + u'x' + wholeNumber(visible->height()));
    }
    // Computed from the target size, not the old frame, so a window that already has the right
    // size is still recentred.
    const QPointF origin = centredOrigin(*visible, *size);
    if (origin != frame.topLeft())
        window->setFrameOrigin(origin);

    // Runs even when neither size nor position changed, because the new format may still need a
    // different ratio.
    constrain(windows.get(), format);
    platform::postToMain([windows] { focusStep(windows.get()); });
}

void MainWindowSizing::applyConstraints(const platform::CaptureFormatPtr& format)
{
    if (!format) {
        Console::log(noFormatMessage);
        return;
    }
    constrain(windows_.get(), format);
}

void MainWindowSizing::constrain(const DisplayWindowSystem* windows, const platform::CaptureFormatPtr& format)
{
    const auto window = findMainDisplayWindow(windows);
    if (!window) {
        Console::log(noWindowMessage);
        return;
    }
    // A mode without a size would make an invalid constraint; the minimum size still holds.
    if (const auto ratio = contentAspectRatio(format->width(), format->height()))
        window->setContentAspectRatio(*ratio);
    window->setContentMinSize(mainWindowMinimumContentSize);
}

void MainWindowSizing::ensureKeyAndFirstResponder()
{
    platform::postToMain([windows = windows_] { focusStep(windows.get()); });
}

void MainWindowSizing::focusStep(const DisplayWindowSystem* windows)
{
    const auto window = findMainDisplayWindow(windows);
    // A missing window and one that cannot become key end in the same log message.
    if (window && window->canBecomeKey()) {
        Console::log("🔑 Made window key and set first responder.");
        window->makeKeyAndOrderFront();
        window->makeContentViewFirstResponder();
        return;
    }
    Console::log("❌ Could not make window key (may be borderless or non-key window).");
}

} // namespace vidmira
