#include "capture/ColorModeSupport.h"

#include <algorithm>

namespace vidmira {

namespace {

bool offers(const platform::CaptureFormat& format, platform::CaptureColorSpace space)
{
    const auto& spaces = format.supportedColorSpaces();
    return std::find(spaces.begin(), spaces.end(), space) != spaces.end();
}

} // namespace

VideoColorModeSet availableVideoColorModes(const platform::CaptureFormat& format)
{
    VideoColorModeSet modes{VideoColorMode::automatic};
    if (offers(format, platform::CaptureColorSpace::sRGB))
        modes.insert(VideoColorMode::rec709);
    if (offers(format, platform::CaptureColorSpace::p3D65))
        modes.insert(VideoColorMode::displayP3);
    return modes;
}

std::optional<platform::CaptureColorSpace> colorSpace(VideoColorMode mode)
{
    switch (mode) {
    case VideoColorMode::rec709: return platform::CaptureColorSpace::sRGB;
    case VideoColorMode::displayP3: return platform::CaptureColorSpace::p3D65;
    case VideoColorMode::automatic: break;
    }
    return std::nullopt;
}

VideoColorMode configureVideoColorMode(VideoColorMode mode, platform::CaptureDevice& device,
                                       const platform::CaptureFormat& format)
{
    const auto target = colorSpace(mode);
    if (!target || !offers(format, *target))
        return VideoColorMode::automatic;
    device.setActiveColorSpace(*target);
    return mode;
}

} // namespace vidmira
