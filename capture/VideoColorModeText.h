#pragma once

#include "foundation/VideoColorMode.h"

#include <QString>

#include <array>

namespace vidmira {

// Every colour mode, in their fixed order.
inline constexpr std::array<VideoColorMode, 3> allVideoColorModes = {
    VideoColorMode::automatic, VideoColorMode::rec709, VideoColorMode::displayP3};

// "Automatic", "Rec. 709 / sRGB", "Display P3": what logs, settings and automation show.
QString displayName(VideoColorMode mode);

} // namespace vidmira
