#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vidmira::platform::v4l2 {

class V4l2System;

// A time per frame in seconds as V4L2 states it (numerator / denominator).
struct V4l2Fraction {
    std::uint32_t numerator = 0;
    std::uint32_t denominator = 1;

    double seconds() const { return denominator == 0 ? 0.0 : double(numerator) / double(denominator); }
    friend bool operator==(const V4l2Fraction&, const V4l2Fraction&) = default;
};

// Shortest and longest frame time of one range; a discrete interval has both equal.
struct V4l2IntervalRange {
    V4l2Fraction minFrameDuration;
    V4l2Fraction maxFrameDuration;
    friend bool operator==(const V4l2IntervalRange&, const V4l2IntervalRange&) = default;
};

// The colorimetry fields of struct v4l2_pix_format, as the driver filled them.
struct V4l2Colorimetry {
    std::uint32_t colorspace = 0;
    std::uint32_t xferFunc = 0;
    std::uint32_t ycbcrEnc = 0;
    std::uint32_t quantization = 0;
    friend bool operator==(const V4l2Colorimetry&, const V4l2Colorimetry&) = default;
};

// One pixel format at one frame size: what the capture layer offers as a device format.
struct V4l2FormatDescription {
    std::uint32_t v4l2PixelFormat = 0; // little-endian V4L2 fourcc
    std::uint32_t pixelFormatCode = 0; // the same, most significant byte first
    std::string description;           // the driver's name of the pixel format
    bool compressed = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<V4l2IntervalRange> intervals;
    V4l2Colorimetry colorimetry;       // what the driver reports for this pixel format
};

// Walks VIDIOC_ENUM_FMT x ENUM_FRAMESIZES x ENUM_FRAMEINTERVALS on an open capture node.
// Discrete sizes come as listed; a stepwise or continuous size range gives its largest size
// and the common sizes that lie on its grid. Each size carries its frame-time ranges.
std::vector<V4l2FormatDescription> enumerateFormats(V4l2System& system, int fd);

// The usual display sizes offered from inside a stepwise size range, largest first.
struct V4l2Size {
    std::uint32_t width;
    std::uint32_t height;
    friend bool operator==(const V4l2Size&, const V4l2Size&) = default;
};
std::vector<V4l2Size> sizesInStepwiseRange(std::uint32_t minWidth, std::uint32_t maxWidth, std::uint32_t stepWidth,
                                           std::uint32_t minHeight, std::uint32_t maxHeight,
                                           std::uint32_t stepHeight);

} // namespace vidmira::platform::v4l2
