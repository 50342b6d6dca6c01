#include "platform/video/v4l2/V4l2CaptureFormat.h"

#include "platform/video/ColorTags.h"
#include "platform/video/v4l2/V4l2ColorTags.h"

#include <algorithm>
#include <limits>
#include <linux/videodev2.h>

namespace vidmira::platform::v4l2 {
namespace {

CaptureFormatDescription describe(const V4l2FormatDescription& format)
{
    CaptureFormatDescription description;
    description.width = static_cast<std::int32_t>(format.width);
    description.height = static_cast<std::int32_t>(format.height);
    description.pixelFormat = format.pixelFormatCode;
    for (const auto& range : format.intervals)
        description.frameRateRanges.push_back(
            FrameRateRange::fromDurations(durationOf(range.minFrameDuration), durationOf(range.maxFrameDuration)));
    description.supportedColorSpaces = colorSpacesFor(format.colorimetry);
    return description;
}

} // namespace

V4l2CaptureFormat::V4l2CaptureFormat(V4l2FormatDescription driverFormat)
    : CaptureFormat(describe(driverFormat)), driverFormat_(std::move(driverFormat))
{
}

bool V4l2CaptureFormat::matches(std::uint32_t v4l2PixelFormat, std::uint32_t width, std::uint32_t height) const
{
    return driverFormat_.v4l2PixelFormat == v4l2PixelFormat && driverFormat_.width == width
        && driverFormat_.height == height;
}

// The frames' primaries decide: a format offers the colour space whose primaries its
// frames are tagged with. DCI-P3 has another white point than Display P3; the rest have
// no colour space of ours.
std::vector<CaptureColorSpace> colorSpacesFor(const V4l2Colorimetry& colorimetry)
{
    const auto primaries = primariesTag(colorimetry.colorspace);
    if (primaries == colortag::primariesITU_R_709_2)
        return {CaptureColorSpace::sRGB};
    if (primaries == colortag::primariesITU_R_2020)
        return {CaptureColorSpace::bt2020};
    return {};
}

MediaDuration durationOf(V4l2Fraction interval)
{
    std::uint64_t numerator = interval.numerator, denominator = interval.denominator;
    while (denominator > std::uint64_t(std::numeric_limits<std::int32_t>::max())) {
        numerator = (numerator + 1) / 2;
        denominator /= 2;
    }
    if (denominator == 0)
        return {};
    return {static_cast<std::int64_t>(numerator), static_cast<std::int32_t>(denominator)};
}

V4l2Fraction intervalOf(MediaDuration duration)
{
    if (!duration.isValid() || duration.value <= 0)
        return {0, 1};
    std::int64_t value = duration.value, timescale = duration.timescale;
    while (value > std::int64_t(std::numeric_limits<std::uint32_t>::max())) {
        value /= 2;
        timescale = std::max<std::int64_t>(1, timescale / 2);
    }
    return {static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(timescale)};
}

} // namespace vidmira::platform::v4l2
