#include "platform/video/v4l2/V4l2FormatList.h"

#include "platform/video/v4l2/V4l2FourCC.h"
#include "platform/video/v4l2/V4l2System.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <linux/videodev2.h>

namespace vidmira::platform::v4l2 {
namespace {

// Sizes people actually feed into capture devices, largest first.
constexpr std::array<V4l2Size, 14> usualSizes{{
    {4096, 2160}, {3840, 2160}, {2560, 1600}, {2560, 1440}, {1920, 1200}, {1920, 1080}, {1680, 1050},
    {1600, 1200}, {1280, 1024}, {1280, 800}, {1280, 720}, {1024, 768}, {800, 600}, {640, 480},
}};

bool onGrid(std::uint32_t value, std::uint32_t minimum, std::uint32_t maximum, std::uint32_t step)
{
    if (value < minimum || value > maximum)
        return false;
    return step <= 1 || (value - minimum) % step == 0;
}

std::vector<V4l2IntervalRange> enumerateIntervals(V4l2System& system, int fd, std::uint32_t pixelFormat,
                                                  std::uint32_t width, std::uint32_t height)
{
    std::vector<V4l2IntervalRange> ranges;
    for (std::uint32_t index = 0;; ++index) {
        v4l2_frmivalenum interval{};
        interval.index = index;
        interval.pixel_format = pixelFormat;
        interval.width = width;
        interval.height = height;
        if (system.ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) != 0)
            break;
        if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            V4l2Fraction f{interval.discrete.numerator, interval.discrete.denominator};
            if (f.numerator != 0 && f.denominator != 0)
                ranges.push_back({f, f});
            continue;
        }
        // Stepwise and continuous intervals are one range; there is only one entry.
        V4l2Fraction shortest{interval.stepwise.min.numerator, interval.stepwise.min.denominator};
        V4l2Fraction longest{interval.stepwise.max.numerator, interval.stepwise.max.denominator};
        if (shortest.numerator != 0 && shortest.denominator != 0 && longest.numerator != 0
            && longest.denominator != 0)
            ranges.push_back({shortest, longest});
        break;
    }
    return ranges;
}

std::vector<V4l2Size> enumerateSizes(V4l2System& system, int fd, std::uint32_t pixelFormat)
{
    std::vector<V4l2Size> sizes;
    for (std::uint32_t index = 0;; ++index) {
        v4l2_frmsizeenum size{};
        size.index = index;
        size.pixel_format = pixelFormat;
        if (system.ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) != 0)
            break;
        if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            if (size.discrete.width > 0 && size.discrete.height > 0)
                sizes.push_back({size.discrete.width, size.discrete.height});
            continue;
        }
        const auto& s = size.stepwise;
        const bool continuous = size.type == V4L2_FRMSIZE_TYPE_CONTINUOUS;
        for (auto v : sizesInStepwiseRange(s.min_width, s.max_width, continuous ? 1 : s.step_width, s.min_height,
                                           s.max_height, continuous ? 1 : s.step_height))
            sizes.push_back(v);
        break;
    }
    return sizes;
}

// Asks the driver what it would do with this pixel format at this size, for the
// colorimetry it reports (and for drivers that cannot enumerate sizes, the size itself).
bool tryFormat(V4l2System& system, int fd, std::uint32_t pixelFormat, std::uint32_t width, std::uint32_t height,
               v4l2_pix_format& granted)
{
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.pixelformat = pixelFormat;
    format.fmt.pix.width = width;
    format.fmt.pix.height = height;
    format.fmt.pix.field = V4L2_FIELD_ANY;
    if (system.ioctl(fd, VIDIOC_TRY_FMT, &format) != 0)
        return false;
    granted = format.fmt.pix;
    return true;
}

} // namespace

std::vector<V4l2Size> sizesInStepwiseRange(std::uint32_t minWidth, std::uint32_t maxWidth, std::uint32_t stepWidth,
                                           std::uint32_t minHeight, std::uint32_t maxHeight,
                                           std::uint32_t stepHeight)
{
    std::vector<V4l2Size> sizes;
    if (maxWidth == 0 || maxHeight == 0 || minWidth > maxWidth || minHeight > maxHeight)
        return sizes;
    sizes.push_back({maxWidth, maxHeight});
    for (const auto& usual : usualSizes) {
        if (usual == sizes.front())
            continue;
        if (onGrid(usual.width, minWidth, maxWidth, stepWidth) && onGrid(usual.height, minHeight, maxHeight, stepHeight))
            sizes.push_back(usual);
    }
    return sizes;
}

std::vector<V4l2FormatDescription> enumerateFormats(V4l2System& system, int fd)
{
    std::vector<V4l2FormatDescription> formats;
    for (std::uint32_t index = 0;; ++index) {
        v4l2_fmtdesc desc{};
        desc.index = index;
        desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (system.ioctl(fd, VIDIOC_ENUM_FMT, &desc) != 0)
            break;
        const char* name = reinterpret_cast<const char*>(desc.description);
        std::string description(name, strnlen(name, sizeof desc.description));

        auto sizes = enumerateSizes(system, fd, desc.pixelformat);
        v4l2_pix_format granted{};
        if (sizes.empty() && tryFormat(system, fd, desc.pixelformat, 16384, 16384, granted) && granted.width > 0
            && granted.height > 0 && granted.pixelformat == desc.pixelformat)
            sizes.push_back({granted.width, granted.height});
        if (sizes.empty())
            continue;

        V4l2Colorimetry colorimetry;
        if (tryFormat(system, fd, desc.pixelformat, sizes.front().width, sizes.front().height, granted))
            colorimetry = {granted.colorspace, granted.xfer_func, granted.ycbcr_enc, granted.quantization};

        for (const auto& size : sizes) {
            V4l2FormatDescription format;
            format.v4l2PixelFormat = desc.pixelformat;
            format.pixelFormatCode = codeFromV4l2(desc.pixelformat);
            format.description = description;
            format.compressed = (desc.flags & V4L2_FMT_FLAG_COMPRESSED) != 0;
            format.width = size.width;
            format.height = size.height;
            format.intervals = enumerateIntervals(system, fd, desc.pixelformat, size.width, size.height);
            format.colorimetry = colorimetry;
            formats.push_back(std::move(format));
        }
    }
    return formats;
}

} // namespace vidmira::platform::v4l2
