#pragma once

#include "platform/video/MediaDuration.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vidmira::platform {

// One span of frame rates a format supports. A device that lists a single rate (a
// discrete V4L2 interval) has a range whose minimum equals its maximum.
struct FrameRateRange {
    double minFrameRate = 0;
    double maxFrameRate = 0;
    MediaDuration minFrameDuration; // the frame duration at maxFrameRate
    MediaDuration maxFrameDuration; // the frame duration at minFrameRate

    // A range built from the shortest and longest frame duration; the rates follow from them.
    static FrameRateRange fromDurations(MediaDuration shortest, MediaDuration longest)
    {
        FrameRateRange range;
        range.minFrameDuration = shortest;
        range.maxFrameDuration = longest;
        range.maxFrameRate = shortest.seconds() > 0 ? 1.0 / shortest.seconds() : 0;
        range.minFrameRate = longest.seconds() > 0 ? 1.0 / longest.seconds() : 0;
        return range;
    }
};

// The colour spaces a capture device can be asked to encode in.
enum class CaptureColorSpace { sRGB, p3D65, bt2020 };

// A descriptive key/value pair of a format, shown in the detailed mode title. number is
// set when the value is an integer (for keys whose meaning is a code).
struct FormatExtension {
    std::string key;
    std::string value;
    std::optional<std::int64_t> number;
};

namespace formatextension {
// Present on a format that the device delivers decoded from another pixel format; its
// number is the big-endian code of that source format.
inline constexpr const char* decompressedFromFormatType = "DecompressedFromFormatType";
} // namespace formatextension

// Everything a format says about itself. hasDescription false stands for a format the
// device lists without a usable description (width, height and code are then 0).
struct CaptureFormatDescription {
    bool hasDescription = true;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t pixelFormat = 0; // big-endian four-character code (FourCharCode.h)
    std::vector<FrameRateRange> frameRateRanges;
    std::vector<CaptureColorSpace> supportedColorSpaces;
    std::vector<FormatExtension> extensions;
};

// One format a capture device offers: a size and pixel format with its frame-rate ranges.
// Immutable and shared; a device hands out the same object for the same format every
// time it is asked, so formats compare by identity (pointer equality), as the capture
// engine does when it checks which format is active. Implementations may derive from it
// to keep their own details (a driver's code or frame-size entry) beside it.
class CaptureFormat {
public:
    explicit CaptureFormat(CaptureFormatDescription description) : description_(std::move(description)) {}
    virtual ~CaptureFormat() = default;

    CaptureFormat(const CaptureFormat&) = delete;
    CaptureFormat& operator=(const CaptureFormat&) = delete;

    bool hasDescription() const { return description_.hasDescription; }
    std::int32_t width() const { return description_.width; }
    std::int32_t height() const { return description_.height; }
    std::uint32_t pixelFormat() const { return description_.pixelFormat; }
    const std::vector<FrameRateRange>& frameRateRanges() const { return description_.frameRateRanges; }
    const std::vector<CaptureColorSpace>& supportedColorSpaces() const { return description_.supportedColorSpaces; }
    const std::vector<FormatExtension>& extensions() const { return description_.extensions; }
    const CaptureFormatDescription& description() const { return description_; }

private:
    const CaptureFormatDescription description_;
};

using CaptureFormatPtr = std::shared_ptr<const CaptureFormat>;

} // namespace vidmira::platform
