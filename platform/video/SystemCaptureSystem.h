#pragma once

#include "platform/video/CaptureSystem.h"

namespace vidmira::platform {

// The machine's own capture devices (V4L2 with udev hot plug). Defined by the V4L2 layer;
// the application's capture controller is made with it.
CaptureSystemPtr makeSystemCaptureSystem();

} // namespace vidmira::platform
