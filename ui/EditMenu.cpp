#include "ui/EditMenu.h"

#include "foundation/Console.h"
#include "capture/DeviceObj.h"
#include "display/selection/TextSelectionOverlay.h"
#include "dongle/MirakeyController.h"
#include "ui/QtMenuRenderer.h"

#include <QMenu>

namespace vidmira::ui {

EditMenuState readEditMenuState(const DeviceObj& deviceObj, const MirakeyController& mirakey)
{
    return {.isTextSelectionActive = deviceObj.isTextSelectionActive(),
            .hasSelectedDisplayText = deviceObj.selectedDisplayText().has_value(),
            .mirakeyReady = mirakey.isReady(),
            .isTypingClipboard = mirakey.isTypingClipboard(),
            .isRecording = deviceObj.isRecording(),
            .isTextLogging = deviceObj.isTextLogging(),
            .hasCaptureArea = deviceObj.captureArea().has_value()};
}

EditMenu::EditMenu(QMenu& menu, DeviceObj& deviceObj, MirakeyController& mirakey, std::function<void()> beep)
    : QObject(&menu)
    , menu_(menu)
    , deviceObj_(deviceObj)
    , mirakey_(mirakey)
    , beep_(std::move(beep))
{
    const auto queue = [this] { rebuild_.request(); };
    for (auto signal : {&DeviceObj::isTextSelectionActiveChanged, &DeviceObj::selectedDisplayTextChanged,
                        &DeviceObj::isRecordingChanged, &DeviceObj::isTextLoggingChanged, &DeviceObj::captureAreaChanged})
        connect(&deviceObj_, signal, this, queue);
    for (auto signal : {&MirakeyController::isReadyChanged, &MirakeyController::isTypingClipboardChanged})
        connect(&mirakey_, signal, this, queue);
    connect(&menu_, &QMenu::aboutToShow, this, &EditMenu::rebuild);
    rebuild();
}

void EditMenu::rebuild()
{
    renderMenu(menu_, editMenuItems(readEditMenuState(deviceObj_, mirakey_), *this));
}

bool EditMenu::copySelectedDisplayText() { return deviceObj_.copySelectedDisplayText(); }
void EditMenu::captureAndCopyScreenshot() { deviceObj_.captureAndCopyScreenshot(); }
void EditMenu::captureAndCopyText() { deviceObj_.captureAndCopyText(); }
void EditMenu::typeClipboardPlainText() { mirakey_.typeClipboardPlainText(); }
void EditMenu::captureAndSaveScreenshot() { deviceObj_.captureAndSaveScreenshot(); }
void EditMenu::toggleRecording() { deviceObj_.toggleRecording(); }
void EditMenu::toggleTextLogging() { deviceObj_.toggleTextLogging(); }

void EditMenu::toggleTextSelection()
{
    // The tool belongs to the visible main display window; without one there is nothing
    // to select on.
    const DisplayWindowPtr window = deviceObj_.mainDisplayWindow();
    display::TextSelectionOverlay* overlay = display::TextSelectionOverlay::mainWindowOverlay();
    if (!window || !window->isVisible() || !overlay) {
        Console::log("Select Text failed: visible display ViewController was not found.");
        if (beep_)
            beep_();
        return;
    }
    if (deviceObj_.isTextSelectionActive())
        overlay->dismiss(true);
    else
        overlay->start();
}

void EditMenu::setCaptureArea()
{
    // Taken from under the controller's lock before the call: the view controller may
    // call back into the controller.
    if (const auto viewController = deviceObj_.storedViewController())
        viewController->startCropSelection();
}

void EditMenu::clearCaptureArea()
{
    if (const auto viewController = deviceObj_.storedViewController())
        viewController->clearCropSelection();
    else
        deviceObj_.clearCaptureArea();
}

} // namespace vidmira::ui
