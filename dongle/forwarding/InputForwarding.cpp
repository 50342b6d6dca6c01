#include "dongle/forwarding/InputForwarding.h"

#include "foundation/Console.h"
#include "dongle/EvdevKeys.h"
#include "dongle/MirakeyController.h"
#include "dongle/MirakeyKeyTables.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace vidmira {
namespace {

using namespace mirakey::modifierflag;

constexpr std::uint64_t releaseChord = control | option | command;
constexpr std::uint64_t typeClipboardChord = option | command;
// One notch of a mouse wheel (120 eighths of a degree) as three lines of scrolling, the
// amount one notch scrolls on the desktop.
constexpr double scrollLinesPerAngleUnit = 3.0 / 120.0;
constexpr double wheelStepsPerLine = -0.1;

MirakeyKeyEvent keyEventOf(const QKeyEvent& event)
{
    return {event.nativeScanCode(), event.isAutoRepeat()};
}

std::optional<std::uint16_t> macKeyCodeOf(const QKeyEvent& event)
{
    if (event.nativeScanCode() < mirakey::xKeyCodeOffset)
        return std::nullopt;
    return mirakey::macKeyCode(event.nativeScanCode() - mirakey::xKeyCodeOffset);
}

std::uint8_t buttonBit(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return 0x01;
    case Qt::RightButton:
        return 0x02;
    case Qt::MiddleButton:
        return 0x04;
    default:
        return 0; // the fourth button and above have no bit in the report
    }
}

} // namespace

InputForwarding::InputForwarding(Dependencies dependencies)
    : deps_(std::move(dependencies))
    , rawCapture_(std::move(deps_.rawMotion))
{
    connect(&deps_.dongle, &MirakeyController::inputDidDeactivate, this, &InputForwarding::dongleDeactivated);
    QCoreApplication::instance()->installEventFilter(this);
}

InputForwarding::~InputForwarding()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    rawCapture_.stop();
    if (captured_)
        deps_.pointer.release();
}

void InputForwarding::attach(QWidget& view, QWidget* videoSurface)
{
    view_ = &view;
    surface_ = videoSurface;
}

bool InputForwarding::inOurWindow(QObject* watched) const
{
    if (!view_ || !watched)
        return false;
    if (auto* widget = qobject_cast<QWidget*>(watched))
        return widget->window() == view_->window();
    return false;
}

// --- Keys ----------------------------------------------------------------------------------

bool InputForwarding::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        return inOurWindow(watched) && handleShortcutOverride(static_cast<QKeyEvent*>(event));
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // The window's widgets see a key after the window itself: take it once, there.
        if (!view_ || watched != view_->window()->windowHandle())
            return false;
        return handleKey(static_cast<QKeyEvent*>(event), event->type() == QEvent::KeyPress);
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return inOurWindow(watched) && handleMouse(watched, static_cast<QMouseEvent*>(event));
    case QEvent::Wheel:
        return inOurWindow(watched) && handleWheel(static_cast<QWheelEvent*>(event));
    default:
        return false;
    }
}

bool InputForwarding::handleShortcutOverride(QKeyEvent* event)
{
    if (!deps_.dongle.isReady() || !view_->window()->isActiveWindow())
        return false;
    // Taken, the key is no shortcut: it arrives as a key press, which goes to the target.
    event->accept();
    return true;
}

bool InputForwarding::handleKey(QKeyEvent* event, bool down)
{
    const auto macKey = macKeyCodeOf(*event);
    const bool isModifier = macKey && mirakey::ModifierTracker::isModifierKey(*macKey);
    if (isModifier && !event->isAutoRepeat())
        down ? modifiers_.keyDown(*macKey) : modifiers_.keyUp(*macKey);
    const std::uint64_t held = modifiers_.flags();
    // Holding Alt asks for detailed labels, with a dongle or without.
    if (isModifier && deps_.showDetailedLabels && view_->window()->isActiveWindow())
        deps_.showDetailedLabels((held & option) != 0);

    if (!deps_.dongle.isReady() || !view_->window()->isActiveWindow())
        return handleLocalKey(event, down);

    if (isModifier && (held & releaseChord) == releaseChord) {
        releasePointerCapture();
        return true;
    }
    if (!isModifier && (held & typeClipboardChord) == typeClipboardChord && event->key() == Qt::Key_V) {
        if (down && !event->isAutoRepeat())
            deps_.dongle.typeClipboardPlainText();
        return true;
    }
    if (deps_.dongle.isTypingClipboard())
        return true;
    const MirakeyKeyEvent key = keyEventOf(*event);
    if (deps_.dongle.sendMediaKey(key, down))
        return true;
    down ? deps_.dongle.sendKeyDown(key) : deps_.dongle.sendKeyUp(key);
    return true;
}

bool InputForwarding::handleLocalKey(QKeyEvent* event, bool down)
{
    const std::uint64_t held = modifiers_.flags();
    if (down && event->key() == Qt::Key_D && (held & option) && !(held & shift) && deps_.toggleLogOverlay) {
        deps_.toggleLogOverlay();
        return true;
    }
    return false;
}

// --- Buttons, motion and the wheel ---------------------------------------------------------

bool InputForwarding::handleMouse(QObject* watched, QMouseEvent* event)
{
    if (event->type() == QEvent::MouseMove && deps_.pointerMoved)
        deps_.pointerMoved();
    if (!deps_.dongle.isReady())
        return handleLocalMouse(watched, event);
    // An overlay that takes the mouse (the selection tools, the window controls) keeps it,
    // as without a dongle; what it lets pass reaches the view below and goes to the target.
    // A captured pointer belongs to the target wherever it is.
    if (!captured_ && watched != view_.data() && watched != surface_.data())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (event->button() == Qt::LeftButton)
            capturePointer();
        buttons_ |= buttonBit(event->button());
        sendMouseEvent(false);
        return true;
    case QEvent::MouseButtonRelease:
        buttons_ &= static_cast<std::uint8_t>(~buttonBit(event->button()));
        sendMouseEvent(false);
        return true;
    case QEvent::MouseMove:
        if (captured_ || event->buttons() != Qt::NoButton)
            sendMouseEvent(true);
        if (captured_)
            centrePointer();
        return true;
    default:
        return false;
    }
}

bool InputForwarding::handleLocalMouse(QObject* watched, QMouseEvent* event)
{
    // The overlays over the video keep their own clicks.
    if (watched != view_.data() && watched != surface_.data())
        return false;
    if (event->button() != Qt::LeftButton)
        return false;
    QWidget* window = view_->window();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (!window->isActiveWindow())
            window->activateWindow();
        window->raise();
        if (window->windowHandle())
            window->windowHandle()->startSystemMove();
        return true;
    case QEvent::MouseButtonDblClick:
        Console::log("Double-click toggling full screen");
        window->isFullScreen() ? window->showNormal() : window->showFullScreen();
        return true;
    default:
        return false;
    }
}

bool InputForwarding::handleWheel(QWheelEvent* event)
{
    if (!deps_.dongle.isReady())
        return false;
    wheelAccumulator_ += event->angleDelta().y() * scrollLinesPerAngleUnit * wheelStepsPerLine;
    const double whole = std::trunc(wheelAccumulator_);
    if (whole != 0) {
        wheelAccumulator_ -= whole;
        deps_.dongle.sendMouse(buttons_, 0, 0, static_cast<int>(whole));
    }
    return true;
}

void InputForwarding::sendMouseEvent(bool includeMovement)
{
    if (captured_ && includeMovement) {
        const auto [dx, dy] = rawCapture_.takeAccumulatedDelta();
        if (ignoreNextCapturedDelta_) {
            ignoreNextCapturedDelta_ = false;
            return;
        }
        if (dx != 0 || dy != 0)
            deps_.dongle.sendMouse(buttons_, dx, dy, 0);
        return;
    }
    deps_.dongle.sendMouse(buttons_, 0, 0, 0);
}

// --- Pointer capture -----------------------------------------------------------------------

void InputForwarding::capturePointer()
{
    if (captured_ || !view_)
        return;
    captured_ = true;
    ignoreNextCapturedDelta_ = true;
    MirakeyController* dongle = &deps_.dongle;
    rawCapture_.start([dongle](int dx, int dy) { dongle->sendMouseMovement(dx, dy); });
    deps_.pointer.grab(*view_->window());
    centrePointer();
    if (deps_.pointerCaptureChanged)
        deps_.pointerCaptureChanged(true);
    Console::log("Mirakey mouse capture enabled. Press Control-Alt-Super to release.");
}

void InputForwarding::centrePointer()
{
    if (!view_)
        return;
    const QWidget* target = surface_ ? surface_.data() : view_.data();
    const QPoint centre = target->mapToGlobal(target->rect().center());
    // Warping makes a motion event of its own: only a pointer that strayed is put back.
    const QPoint offset = QCursor::pos() - centre;
    if (std::abs(offset.x()) > target->width() / 4 || std::abs(offset.y()) > target->height() / 4 ||
        ignoreNextCapturedDelta_)
        deps_.pointer.warp(centre);
}

void InputForwarding::releasePointerCapture()
{
    if (!captured_)
        return;
    deps_.pointer.release();
    rawCapture_.stop();
    buttons_ = 0;
    captured_ = false;
    ignoreNextCapturedDelta_ = false;
    deps_.dongle.sendMouse(0, 0, 0, 0);
    if (deps_.pointerCaptureChanged)
        deps_.pointerCaptureChanged(false);
    Console::log("Mirakey mouse capture released.");
}

void InputForwarding::releaseAllInputs()
{
    releasePointerCapture();
    buttons_ = 0;
    wheelAccumulator_ = 0;
    modifiers_.releaseAll();
    // Alt held as the window lost focus is let go elsewhere, unseen here.
    if (deps_.showDetailedLabels)
        deps_.showDetailedLabels(false);
    deps_.dongle.releaseAllInputs();
}

void InputForwarding::dongleDeactivated()
{
    releasePointerCapture();
    buttons_ = 0;
    wheelAccumulator_ = 0;
}

} // namespace vidmira
