#include "platform/video/simulated/SimulatedFormats.h"

namespace vidmira::platform::simulated {

FrameRateRange rateRange(double minRate, double maxRate)
{
    FrameRateRange range;
    range.minFrameRate = minRate;
    range.maxFrameRate = maxRate;
    range.minFrameDuration = MediaDuration::fromSeconds(maxRate > 0 ? 1.0 / maxRate : 0, 1'000'000);
    range.maxFrameDuration = MediaDuration::fromSeconds(minRate > 0 ? 1.0 / minRate : 0, 1'000'000);
    return range;
}

CaptureFormatDescription format(std::int32_t width, std::int32_t height, std::uint32_t pixelFormat,
                                std::vector<FrameRateRange> ranges, std::vector<CaptureColorSpace> colorSpaces)
{
    CaptureFormatDescription description;
    description.width = width;
    description.height = height;
    description.pixelFormat = pixelFormat;
    description.frameRateRanges = std::move(ranges);
    description.supportedColorSpaces = std::move(colorSpaces);
    return description;
}

CaptureFormatDescription formatWithoutDescription()
{
    CaptureFormatDescription description;
    description.hasDescription = false;
    return description;
}

} // namespace vidmira::platform::simulated
