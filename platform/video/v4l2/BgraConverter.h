#pragma once

#include "platform/video/VideoFrame.h"
#include "platform/video/v4l2/V4l2FormatList.h"

#include <cstddef>
#include <cstdint>
#include <memory>

struct SwsContext;

namespace vidmira::platform::v4l2 {

struct ResolvedColorimetry;

// How the bytes of one captured buffer are laid out, as the driver granted the format.
struct SourceLayout {
    std::uint32_t v4l2PixelFormat = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bytesPerLine = 0; // 0: tightly packed
    V4l2Colorimetry colorimetry;
};

// Turns captured buffers into BGRA frames of their own. One converter belongs to one
// thread (the stream's reader): it keeps its JPEG decompressor and colour converter for its
// whole life instead of making them per frame. Not thread-safe.
class BgraConverter {
public:
    BgraConverter();
    ~BgraConverter();
    BgraConverter(const BgraConverter&) = delete;
    BgraConverter& operator=(const BgraConverter&) = delete;

    enum class Status { converted, corrupt, unsupported };
    struct Result {
        Status status = Status::unsupported;
        std::shared_ptr<VideoFrame> frame; // set when converted
    };

    // The frame carries the colour tags of the source's colorimetry. A JPEG that does not
    // decode cleanly (also one with only warnings, such as a truncated scan) is corrupt;
    // so is a raw buffer shorter than its layout needs.
    Result convert(const std::uint8_t* data, std::size_t size, const SourceLayout& layout);

    static bool canConvert(std::uint32_t v4l2PixelFormat);

private:
    Result convertJpeg(const std::uint8_t* data, std::size_t size, const SourceLayout& layout);
    Result convertPacked422(const std::uint8_t* data, std::size_t size, const SourceLayout& layout);
    Result convertNv12(const std::uint8_t* data, std::size_t size, const SourceLayout& layout);

    void resetDecompressor();
    void scale(int sourceFormat, const std::uint8_t* const planes[], const int strides[], int width, int height,
               const ResolvedColorimetry& colour, std::uint8_t* out, bool accurate);
    // Makes scaler_ fit the layout and the colour, or throws.
    void prepareScaler(int sourceFormat, int width, int height, const ResolvedColorimetry& colour, bool accurate);

    // Each handle is released by its owner on every way out, a failed constructor included.
    struct DecompressorRelease {
        void operator()(void* handle) const;
    };
    struct ScalerRelease {
        void operator()(SwsContext* context) const;
    };

    std::unique_ptr<void, DecompressorRelease> decompressor_;
    std::unique_ptr<SwsContext, ScalerRelease> scaler_; // kept between frames of one layout
    int scalerFlags_ = 0;
};

} // namespace vidmira::platform::v4l2
