#include "platform/video/v4l2/BgraConverter.h"

#include "platform/video/FourCharCode.h"
#include "platform/video/v4l2/Packed422ToBgra.h"
#include "platform/video/v4l2/V4l2ColorTags.h"

#include <libyuv/convert_argb.h>
#include <linux/videodev2.h>
#include <turbojpeg.h>
extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace vidmira::platform::v4l2 {
namespace {

// Larger than any capture size in use, small enough that a corrupt JPEG header cannot
// make us allocate gigabytes.
constexpr int maxDimension = 8192;

// libyuv's fixed-point coefficients fit BT.601 well; for BT.709 and BT.2020 its Cb-to-blue
// factor saturates and saturated blues come out up to 12 levels dark, so those matrices go
// through the packed 4:2:2 conversion of our own or, for NV12, libswscale.
bool isBt601(const ResolvedColorimetry& colour)
{
    switch (colour.ycbcrEnc) {
    case V4L2_YCBCR_ENC_709:
    case V4L2_YCBCR_ENC_XV709:
    case V4L2_YCBCR_ENC_SMPTE240M:
    case V4L2_YCBCR_ENC_BT2020:
    case V4L2_YCBCR_ENC_BT2020_CONST_LUM:
        return false;
    default:
        return true;
    }
}

// The luma weights Kr and Kb of the source's matrix.
std::pair<double, double> lumaWeights(const ResolvedColorimetry& colour)
{
    switch (colour.ycbcrEnc) {
    case V4L2_YCBCR_ENC_709:
    case V4L2_YCBCR_ENC_XV709:
        return {0.2126, 0.0722};
    case V4L2_YCBCR_ENC_SMPTE240M:
        return {0.212, 0.087};
    case V4L2_YCBCR_ENC_BT2020:
    case V4L2_YCBCR_ENC_BT2020_CONST_LUM:
        return {0.2627, 0.0593};
    default:
        return {0.299, 0.114};
    }
}

int swscaleColorspace(const ResolvedColorimetry& colour)
{
    switch (colour.ycbcrEnc) {
    case V4L2_YCBCR_ENC_SMPTE240M:
        return SWS_CS_SMPTE240M;
    case V4L2_YCBCR_ENC_BT2020:
    case V4L2_YCBCR_ENC_BT2020_CONST_LUM:
        return SWS_CS_BT2020;
    default:
        return SWS_CS_ITU709;
    }
}

std::shared_ptr<VideoFrame> allocateBgra(int width, int height, const SourceLayout& layout)
{
    auto frame = VideoFrame::allocate(width, height, pixelformat::bgra, std::size_t(width) * 4);
    frame->setColorTags(colorTagsFor(layout.colorimetry, false));
    return frame;
}

// Many USB dongles pad their frames before the end-of-image marker, which the decoder
// reports as a warning on every frame although the picture is whole. That one warning is
// let through; every other warning (a truncated scan, a lost restart marker) means part
// of the picture is missing, and such a frame is dropped.
bool isHarmlessWarning(tjhandle decompressor)
{
    if (tjGetErrorCode(decompressor) != TJERR_WARNING)
        return false;
    const std::string_view message = tjGetErrorStr2(decompressor);
    return message.find("extraneous bytes before marker") != std::string_view::npos;
}

bool sizeFits(const SourceLayout& layout)
{
    return layout.width > 0 && layout.height > 0 && layout.width <= maxDimension && layout.height <= maxDimension;
}

} // namespace

void BgraConverter::DecompressorRelease::operator()(void* handle) const
{
    tjDestroy(handle);
}

void BgraConverter::ScalerRelease::operator()(SwsContext* context) const
{
    sws_freeContext(context);
}

BgraConverter::BgraConverter() : decompressor_(tjInitDecompress())
{
    if (!decompressor_)
        throw std::runtime_error(std::string("JPEG decompressor unavailable: ") + tjGetErrorStr2(nullptr));
}

// A decompression stopped half-way can leave the handle unfit for the next frame; a
// corrupt frame is rare, so a fresh handle is the cheap and certain way back.
void BgraConverter::resetDecompressor()
{
    if (void* fresh = tjInitDecompress())
        decompressor_.reset(fresh);
}

BgraConverter::~BgraConverter() = default;

// accurate: swscale's exact rounding, whose generic path is several times slower; without
// it the fast planar path stays within 3 levels of exact BT.709 arithmetic.
void BgraConverter::scale(int sourceFormat, const std::uint8_t* const planes[], const int strides[], int width,
                          int height, const ResolvedColorimetry& colour, std::uint8_t* out, bool accurate)
{
    prepareScaler(sourceFormat, width, height, colour, accurate);
    std::uint8_t* outPlanes[] = {out};
    const int outStrides[] = {width * 4};
    sws_scale(scaler_.get(), planes, strides, 0, height, outPlanes, outStrides);
}

void BgraConverter::prepareScaler(int sourceFormat, int width, int height, const ResolvedColorimetry& colour,
                                  bool accurate)
{
    const int flags = SWS_POINT | (accurate ? SWS_ACCURATE_RND : 0);
    // sws_getCachedContext frees the context it is given when it makes another, so the
    // owner lets go first and takes whatever comes back.
    if (flags != scalerFlags_)
        scaler_.reset();
    SwsContext* context = sws_getCachedContext(scaler_.release(), width, height,
                                               static_cast<AVPixelFormat>(sourceFormat), width, height,
                                               AV_PIX_FMT_BGRA, flags, nullptr, nullptr, nullptr);
    scaler_.reset(context);
    scalerFlags_ = flags;
    if (!context)
        throw std::runtime_error("No colour converter for this frame layout.");
    sws_setColorspaceDetails(context, sws_getCoefficients(swscaleColorspace(colour)), colour.fullRange ? 1 : 0,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
}

bool BgraConverter::canConvert(std::uint32_t v4l2PixelFormat)
{
    switch (v4l2PixelFormat) {
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG:
    case V4L2_PIX_FMT_YUYV:
    case V4L2_PIX_FMT_UYVY:
    case V4L2_PIX_FMT_NV12:
        return true;
    default:
        return false;
    }
}

BgraConverter::Result BgraConverter::convert(const std::uint8_t* data, std::size_t size, const SourceLayout& layout)
{
    if (!data || size == 0)
        return {Status::corrupt, nullptr};
    switch (layout.v4l2PixelFormat) {
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG:
        return convertJpeg(data, size, layout);
    case V4L2_PIX_FMT_YUYV:
    case V4L2_PIX_FMT_UYVY:
        return convertPacked422(data, size, layout);
    case V4L2_PIX_FMT_NV12:
        return convertNv12(data, size, layout);
    default:
        return {Status::unsupported, nullptr};
    }
}

BgraConverter::Result BgraConverter::convertJpeg(const std::uint8_t* data, std::size_t size,
                                                 const SourceLayout& layout)
{
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    auto* jpeg = const_cast<unsigned char*>(data); // TurboJPEG 2.1 takes non-const input it does not write
    if (tjDecompressHeader3(decompressor_.get(), jpeg, static_cast<unsigned long>(size), &width, &height, &subsampling,
                            &colorspace)
            != 0) {
        resetDecompressor();
        return {Status::corrupt, nullptr};
    }
    if (width <= 0 || height <= 0 || width > maxDimension || height > maxDimension)
        return {Status::corrupt, nullptr};
    // The picture's own size wins over the negotiated one: some devices send another.
    auto frame = allocateBgra(width, height, layout);
    if (tjDecompress2(decompressor_.get(), jpeg, static_cast<unsigned long>(size), frame->mutablePlane(0), width,
                      width * 4, height, TJPF_BGRA, 0)
            != 0
        && !isHarmlessWarning(decompressor_.get())) {
        resetDecompressor();
        return {Status::corrupt, nullptr};
    }
    return {Status::converted, std::move(frame)};
}

BgraConverter::Result BgraConverter::convertPacked422(const std::uint8_t* data, std::size_t size,
                                                      const SourceLayout& layout)
{
    if (!sizeFits(layout) || layout.width % 2 != 0)
        return {Status::unsupported, nullptr};
    const int width = int(layout.width), height = int(layout.height);
    const int stride = layout.bytesPerLine ? int(layout.bytesPerLine) : width * 2;
    if (stride < width * 2 || size < std::size_t(stride) * std::size_t(height - 1) + std::size_t(width) * 2)
        return {Status::corrupt, nullptr};
    auto frame = allocateBgra(width, height, layout);
    const auto colour = resolveColorimetry(layout.colorimetry, false);
    std::uint8_t* out = frame->mutablePlane(0);
    const int outStride = width * 4;
    const bool yuyv = layout.v4l2PixelFormat == V4L2_PIX_FMT_YUYV;
    if (isBt601(colour) && !colour.fullRange) {
        if (yuyv)
            libyuv::YUY2ToARGB(data, stride, out, outStride, width, height);
        else
            libyuv::UYVYToARGB(data, stride, out, outStride, width, height);
    } else {
        // libyuv's factors do not fit these matrices and it has no packed full-range entry
        // point; swscale's packed path is several times slower than this one pass.
        const auto [kr, kb] = lumaWeights(colour);
        packed422ToBgra(data, stride, out, outStride, width, height,
                        yuyv ? Packed422Order::yuyv : Packed422Order::uyvy,
                        yuvToBgraFactors(kr, kb, colour.fullRange));
    }
    return {Status::converted, std::move(frame)};
}

BgraConverter::Result BgraConverter::convertNv12(const std::uint8_t* data, std::size_t size,
                                                 const SourceLayout& layout)
{
    if (!sizeFits(layout) || layout.width % 2 != 0 || layout.height % 2 != 0)
        return {Status::unsupported, nullptr};
    const int width = int(layout.width), height = int(layout.height);
    const int stride = layout.bytesPerLine ? int(layout.bytesPerLine) : width;
    const std::size_t lumaSize = std::size_t(stride) * std::size_t(height);
    if (stride < width || size < lumaSize + std::size_t(stride) * std::size_t(height / 2 - 1) + std::size_t(width))
        return {Status::corrupt, nullptr};
    auto frame = allocateBgra(width, height, layout);
    const auto colour = resolveColorimetry(layout.colorimetry, false);
    if (isBt601(colour)) {
        libyuv::NV12ToARGBMatrix(data, stride, data + lumaSize, stride, frame->mutablePlane(0), width * 4,
                                 colour.fullRange ? &libyuv::kYuvJPEGConstants : &libyuv::kYuvI601Constants, width,
                                 height);
    } else {
        const std::uint8_t* planes[] = {data, data + lumaSize};
        const int strides[] = {stride, stride};
        scale(AV_PIX_FMT_NV12, planes, strides, width, height, colour, frame->mutablePlane(0), true);
    }
    return {Status::converted, std::move(frame)};
}

} // namespace vidmira::platform::v4l2
