#pragma once

namespace vidmira {

class DeviceObj;

// Shows the controller's save-error alerts as window-modal-free message boxes, one at a
// time, without a nested event loop.
void installSaveErrorAlertPresenter(DeviceObj& deviceObj);

} // namespace vidmira
