#pragma once

#include "display/ViewController.h"

#include <memory>

namespace vidmira {

class DeviceObj;

// The main window's view controller wired to the capture controller, the desktop's
// pointer, the dongle's input forwarding and the two selection tools over the video.
std::shared_ptr<ViewController> makeMainViewController(DeviceObj& deviceObj);

} // namespace vidmira
