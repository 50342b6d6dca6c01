#pragma once

#include "capture/CaptureDeviceFormat.h"
#include "platform/video/CaptureDevice.h"

#include <map>
#include <vector>

namespace vidmira {

using CaptureDeviceList = std::vector<platform::CaptureDevicePtr>;
using CaptureModeList = std::vector<CaptureDeviceFormat>;
// Each listed device's modes, best first, keyed by the device object.
using DeviceModeMap = std::map<platform::CaptureDevicePtr, CaptureModeList>;

} // namespace vidmira
