#pragma once

#include "platform/video/CaptureFormat.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace vidmira::platform::simulated {

// A frame-rate range from its lowest to its highest rate; the durations are 1 / rate at
// microsecond resolution.
FrameRateRange rateRange(double minRate, double maxRate);

// The same rate at both ends, as a device that lists single rates gives them.
inline FrameRateRange fixedRate(double rate)
{
    return rateRange(rate, rate);
}

// A format description; colour spaces default to sRGB alone.
CaptureFormatDescription format(std::int32_t width, std::int32_t height, std::uint32_t pixelFormat,
                                std::vector<FrameRateRange> ranges,
                                std::vector<CaptureColorSpace> colorSpaces = {CaptureColorSpace::sRGB});

// A format the device lists without a usable description.
CaptureFormatDescription formatWithoutDescription();

} // namespace vidmira::platform::simulated
