#include "app/StillsCommands.h"

#include "capture/DeviceObj.h"
#include "display/selection/TextSelectionOverlay.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

namespace vidmira {

QList<QAction*> addStillsCommands(QMenuBar& menuBar, DeviceObj& deviceObj)
{
    auto* menu = menuBar.addMenu(QStringLiteral("Edit"));
    DeviceObj* device = &deviceObj;
    const auto add = [menu](const QString& title, QKeySequence shortcut, auto handler) {
        auto* action = menu->addAction(title);
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(action, &QAction::triggered, menu, handler);
        return action;
    };
    // Both copy commands copy the selected text first when there is some.
    QAction* copyText = add(QStringLiteral("Copy Text"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), [device] {
        if (!device->copySelectedDisplayText())
            device->captureAndCopyText();
    });
    QAction* copyFrame = add(QStringLiteral("Copy Frame"), QKeySequence(Qt::CTRL | Qt::Key_C), [device] {
        if (!device->copySelectedDisplayText())
            device->captureAndCopyScreenshot();
    });
    QAction* savePhoto = add(QStringLiteral("Save Photo"), QKeySequence(Qt::CTRL | Qt::Key_S),
                             [device] { device->captureAndSaveScreenshot(); });
    QAction* textLog = add(QStringLiteral("Start Text Logging"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L),
                           [device] { device->toggleTextLogging(); });
    QObject::connect(device, &DeviceObj::isTextLoggingChanged, textLog, [device, textLog] {
        textLog->setText(device->isTextLogging() ? QStringLiteral("Stop Text Logging")
                                                 : QStringLiteral("Start Text Logging"));
    });
    QAction* selectText = add(QStringLiteral("Select Text"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T), [] {
        if (auto* overlay = display::TextSelectionOverlay::mainWindowOverlay())
            overlay->toggle();
    });
    QObject::connect(device, &DeviceObj::isTextSelectionActiveChanged, selectText, [device, selectText] {
        selectText->setText(device->isTextSelectionActive() ? QStringLiteral("Cancel Text Selection")
                                                            : QStringLiteral("Select Text"));
    });
    return {copyText, copyFrame, savePhoto, textLog, selectText};
}

void installSaveErrorAlertPresenter(DeviceObj& deviceObj)
{
    deviceObj.setSaveErrorAlertPresenter([](const controller::SaveErrorAlerts::Alert& alert,
                                            std::function<void()> dismissed) {
        auto* box = new QMessageBox(QMessageBox::Critical, alert.messageText, alert.messageText, QMessageBox::Ok);
        box->setInformativeText(alert.informativeText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once: no nested event loop runs the text log's timer meanwhile.
        QObject::connect(box, &QMessageBox::finished, box, [dismissed = std::move(dismissed)] { dismissed(); });
        box->open();
    });
}

} // namespace vidmira
