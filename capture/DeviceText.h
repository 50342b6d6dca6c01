#pragma once

#include "platform/video/CaptureDevice.h"

#include <QString>

namespace vidmira {

// A device's name and identifier as log lines, settings and menus show them.
inline QString deviceName(const platform::CaptureDevice& device)
{
    return QString::fromStdString(device.localizedName());
}

inline QString deviceID(const platform::CaptureDevice& device)
{
    return QString::fromStdString(device.uniqueID());
}

} // namespace vidmira
