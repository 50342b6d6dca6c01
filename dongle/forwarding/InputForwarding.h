#pragma once

#include "dongle/MirakeyMouseCapture.h"
#include "dongle/ModifierTracker.h"
#include "dongle/forwarding/DongleInputRelease.h"
#include "platform/pointer/PointerGrab.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>

class QKeyEvent;
class QMouseEvent;
class QWheelEvent;
class QWidget;

namespace vidmira {

class MirakeyController;

// The display window as the target's keyboard and mouse. While a dongle is ready and the
// window is active, every key (menu shortcuts included), media key, button and scroll step
// goes to the dongle, and a left click captures the pointer: it is held in the window with a
// blank cursor while the mouse's raw motion drives the target's pointer, until Ctrl, Alt and
// Super are held together, the window loses focus or the dongle goes away. Without a ready
// dongle the events keep their local meaning: a click drags the window, a double click
// toggles full screen, Alt+D switches the log overlay.
//
// It sees events before the window does (an application event filter), and stands as the
// view controller's dongle, whose releases lift the capture first.
class InputForwarding final : public QObject, public DongleInputRelease {
    Q_OBJECT

public:
    struct Dependencies {
        MirakeyController& dongle;
        platform::PointerGrab& pointer;
        platform::RawMotionSourcePtr rawMotion;
        std::function<void()> toggleLogOverlay;
        std::function<void(bool)> showDetailedLabels;
        // Every move of the pointer over the window, forwarded or not: the idle cursor
        // counts from the last one.
        std::function<void()> pointerMoved;
        // The capture began (true) or ended: the view controller hides the cursor for it
        // and shows it again, keeping the one count of hides and shows.
        std::function<void(bool captured)> pointerCaptureChanged;
    };

    explicit InputForwarding(Dependencies dependencies);
    ~InputForwarding() override;

    // The view whose window forwards; the video surface is where clicks drag the window.
    void attach(QWidget& view, QWidget* videoSurface);

    bool isPointerCaptured() const { return captured_; }
    std::uint8_t mouseButtons() const { return buttons_; }

    void capturePointer();
    void releasePointerCapture();
    // Focus or activation lost, the view going away, termination: nothing stays pressed,
    // and the detailed labels that a held Alt asked for end.
    void releaseAllInputs() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool inOurWindow(QObject* watched) const;
    bool handleShortcutOverride(QKeyEvent* event);
    bool handleKey(QKeyEvent* event, bool down);
    bool handleLocalKey(QKeyEvent* event, bool down);
    bool handleMouse(QObject* watched, QMouseEvent* event);
    bool handleLocalMouse(QObject* watched, QMouseEvent* event);
    bool handleWheel(QWheelEvent* event);
    void sendMouseEvent(bool includeMovement);
    void centrePointer();
    void dongleDeactivated();

    Dependencies deps_;
    MirakeyMouseCapture rawCapture_;
    QPointer<QWidget> view_;
    QPointer<QWidget> surface_;
    mirakey::ModifierTracker modifiers_; // as the window saw them go down and up
    std::uint8_t buttons_ = 0;
    double wheelAccumulator_ = 0;
    bool captured_ = false;
    bool ignoreNextCapturedDelta_ = false;
};

} // namespace vidmira
