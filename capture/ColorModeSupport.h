#pragma once

#include "foundation/VideoColorMode.h"
#include "platform/video/CaptureDevice.h"

#include <optional>
#include <set>

namespace vidmira {

using VideoColorModeSet = std::set<VideoColorMode>;

// Automatic always; Rec. 709 when the format offers sRGB; Display P3 when it offers P3-D65.
VideoColorModeSet availableVideoColorModes(const platform::CaptureFormat& format);

// The colour space a mode asks the device for; absent for automatic.
std::optional<platform::CaptureColorSpace> colorSpace(VideoColorMode mode);

// Applies mode to a device whose configuration lock the caller holds. Returns the mode now
// in force: automatic (device untouched) when the format lacks the mode's colour space.
VideoColorMode configureVideoColorMode(VideoColorMode mode, platform::CaptureDevice& device,
                                       const platform::CaptureFormat& format);

} // namespace vidmira
