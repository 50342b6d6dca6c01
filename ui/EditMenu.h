#pragma once

#include "ui/CoalescedRebuild.h"
#include "ui/EditMenuModel.h"

#include <QObject>

#include <functional>

class QMenu;

namespace vidmira {
class DeviceObj;
class MirakeyController;
}

namespace vidmira::ui {

// Reads the Edit menu's state from the capture controller and the dongle controller.
EditMenuState readEditMenuState(const DeviceObj& deviceObj, const MirakeyController& mirakey);

// The "Edit" menu on the real controllers: its commands keep their actions across
// rebuilds, so a window that took their shortcuts keeps them.
class EditMenu : public QObject, private EditMenuActions {
    Q_OBJECT

public:
    // beep: the system's warning sound, for a text selection without a display window.
    EditMenu(QMenu& menu, DeviceObj& deviceObj, MirakeyController& mirakey, std::function<void()> beep);
    void rebuild();

private:
    bool copySelectedDisplayText() override;
    void captureAndCopyScreenshot() override;
    void captureAndCopyText() override;
    void toggleTextSelection() override;
    void typeClipboardPlainText() override;
    void captureAndSaveScreenshot() override;
    void toggleRecording() override;
    void toggleTextLogging() override;
    void setCaptureArea() override;
    void clearCaptureArea() override;

    QMenu& menu_;
    DeviceObj& deviceObj_;
    MirakeyController& mirakey_;
    std::function<void()> beep_;
    CoalescedRebuild rebuild_{*this, [this] { rebuild(); }};
};

} // namespace vidmira::ui
