#pragma once

#include "display/ViewController.h"

#include <memory>

namespace vidmira {

class DeviceObj;

// The main window's view controller wired to the capture controller, the desktop's
// pointer and (until they exist) inert dongle and text-selection stand-ins.
std::shared_ptr<ViewController> makeMainViewController(DeviceObj& deviceObj);

} // namespace vidmira
