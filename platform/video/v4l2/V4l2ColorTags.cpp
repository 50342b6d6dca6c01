#include "platform/video/v4l2/V4l2ColorTags.h"

#include "platform/video/ColorTags.h"

#include <linux/videodev2.h>

namespace vidmira::platform::v4l2 {

ResolvedColorimetry resolveColorimetry(const V4l2Colorimetry& c, bool rgbSource)
{
    ResolvedColorimetry resolved;
    resolved.colorspace = c.colorspace;
    const auto space = static_cast<v4l2_colorspace>(c.colorspace);
    resolved.xferFunc = c.xferFunc != V4L2_XFER_FUNC_DEFAULT ? c.xferFunc : std::uint32_t(V4L2_MAP_XFER_FUNC_DEFAULT(space));
    resolved.ycbcrEnc = c.ycbcrEnc != V4L2_YCBCR_ENC_DEFAULT ? c.ycbcrEnc : std::uint32_t(V4L2_MAP_YCBCR_ENC_DEFAULT(space));
    const std::uint32_t quantization = c.quantization != V4L2_QUANTIZATION_DEFAULT
        ? c.quantization
        : std::uint32_t(V4L2_MAP_QUANTIZATION_DEFAULT(rgbSource, space, resolved.ycbcrEnc));
    resolved.fullRange = quantization == V4L2_QUANTIZATION_FULL_RANGE;
    return resolved;
}

std::optional<std::string> primariesTag(std::uint32_t colorspace)
{
    switch (colorspace) {
    case V4L2_COLORSPACE_REC709:
    case V4L2_COLORSPACE_SRGB:
    case V4L2_COLORSPACE_JPEG:
        return colortag::primariesITU_R_709_2;
    case V4L2_COLORSPACE_BT2020:
        return colortag::primariesITU_R_2020;
    case V4L2_COLORSPACE_SMPTE170M:
    case V4L2_COLORSPACE_SMPTE240M:
    case V4L2_COLORSPACE_BT878:
        return std::string("SMPTE_C");
    case V4L2_COLORSPACE_470_SYSTEM_BG:
        return std::string("EBU_3213");
    case V4L2_COLORSPACE_DCI_P3:
        // DCI white point, not D65: a name of its own, so it is not taken for Display P3.
        return std::string("DCI_P3");
    default:
        return std::nullopt;
    }
}

namespace {

std::optional<std::string> transferTag(std::uint32_t xferFunc)
{
    switch (xferFunc) {
    case V4L2_XFER_FUNC_709:
        return colortag::transferITU_R_709_2;
    case V4L2_XFER_FUNC_SRGB:
        return colortag::transferSRGB;
    case V4L2_XFER_FUNC_SMPTE240M:
        return colortag::transferSMPTE_240M_1995;
    case V4L2_XFER_FUNC_SMPTE2084:
        return colortag::transferSMPTE_ST_2084_PQ;
    case V4L2_XFER_FUNC_DCI_P3:
        return std::string("SMPTE_ST_428_1");
    case V4L2_XFER_FUNC_NONE:
        return std::string("Linear");
    default:
        return std::nullopt;
    }
}

std::optional<std::string> matrixTag(std::uint32_t ycbcrEnc)
{
    switch (ycbcrEnc) {
    case V4L2_YCBCR_ENC_601:
    case V4L2_YCBCR_ENC_XV601:
    case V4L2_YCBCR_ENC_SYCC:
        return colortag::matrixITU_R_601_4;
    case V4L2_YCBCR_ENC_709:
    case V4L2_YCBCR_ENC_XV709:
        return colortag::matrixITU_R_709_2;
    case V4L2_YCBCR_ENC_BT2020:
    case V4L2_YCBCR_ENC_BT2020_CONST_LUM:
        return colortag::matrixITU_R_2020;
    case V4L2_YCBCR_ENC_SMPTE240M:
        return std::string("SMPTE_240M_1995");
    default:
        return std::nullopt;
    }
}

} // namespace

FrameColorTags colorTagsFor(const V4l2Colorimetry& colorimetry, bool rgbSource)
{
    FrameColorTags tags;
    if (colorimetry.colorspace == V4L2_COLORSPACE_DEFAULT)
        return tags;
    const auto resolved = resolveColorimetry(colorimetry, rgbSource);
    tags.primaries = primariesTag(resolved.colorspace);
    tags.transferFunction = transferTag(resolved.xferFunc);
    if (!rgbSource)
        tags.yCbCrMatrix = matrixTag(resolved.ycbcrEnc);
    return tags;
}

} // namespace vidmira::platform::v4l2
