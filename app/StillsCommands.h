#pragma once

#include <QList>

class QAction;
class QMenuBar;

namespace vidmira {

class DeviceObj;

// The Edit menu's commands for the screen's text and stills: "Copy Text", "Copy Frame",
// "Save Photo" and the text log's start/stop. Answers the actions, which the main window
// also takes so that their shortcuts work there.
QList<QAction*> addStillsCommands(QMenuBar& menuBar, DeviceObj& deviceObj);

// Shows the controller's save-error alerts as window-modal-free message boxes, one at a
// time, without a nested event loop.
void installSaveErrorAlertPresenter(DeviceObj& deviceObj);

} // namespace vidmira
