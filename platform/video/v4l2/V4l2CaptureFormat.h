#pragma once

#include "platform/video/CaptureFormat.h"
#include "platform/video/v4l2/V4l2FormatList.h"

#include <memory>

namespace vidmira::platform::v4l2 {

// A device format that keeps the driver's own description beside it: the little-endian
// fourcc and the exact frame intervals to ask for again.
class V4l2CaptureFormat final : public CaptureFormat {
public:
    explicit V4l2CaptureFormat(V4l2FormatDescription driverFormat);

    const V4l2FormatDescription& driverFormat() const { return driverFormat_; }
    // The same pixel format at the same size.
    bool matches(std::uint32_t v4l2PixelFormat, std::uint32_t width, std::uint32_t height) const;

private:
    V4l2FormatDescription driverFormat_;
};

using V4l2CaptureFormatPtr = std::shared_ptr<const V4l2CaptureFormat>;

// The colour spaces a driver's colorimetry stands for (empty when it names none).
std::vector<CaptureColorSpace> colorSpacesFor(const V4l2Colorimetry& colorimetry);

// A frame interval as a media duration; intervals whose denominator does not fit are
// scaled down to keep the ratio as well as 32 bits can.
MediaDuration durationOf(V4l2Fraction interval);
V4l2Fraction intervalOf(MediaDuration duration);

} // namespace vidmira::platform::v4l2
