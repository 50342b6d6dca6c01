#pragma once

#include "platform/video/VideoFrame.h"
#include "platform/video/v4l2/V4l2FormatList.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vidmira::platform::v4l2 {

// The colour description the driver gives, with V4L2's "default" values resolved the
// way the V4L2 documentation defines them for a colour space.
struct ResolvedColorimetry {
    std::uint32_t colorspace = 0; // 0 when the driver said nothing
    std::uint32_t xferFunc = 0;
    std::uint32_t ycbcrEnc = 0;
    bool fullRange = false;
};
ResolvedColorimetry resolveColorimetry(const V4l2Colorimetry& colorimetry, bool rgbSource);

// The primaries tag of a V4L2 colour space (the one table of what each names); absent for
// the default space and the spaces the tag texts cannot name.
std::optional<std::string> primariesTag(std::uint32_t colorspace);

// The frame's colour tags for what the driver reports; tags stay absent where the driver
// reports nothing (the default colour space) or something the tag texts cannot name.
FrameColorTags colorTagsFor(const V4l2Colorimetry& colorimetry, bool rgbSource);

} // namespace vidmira::platform::v4l2
