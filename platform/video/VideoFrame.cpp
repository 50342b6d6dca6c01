#include "platform/video/VideoFrame.h"

#include <stdexcept>

namespace vidmira::platform {

std::shared_ptr<VideoFrame> VideoFrame::allocate(int width, int height, std::uint32_t pixelFormat,
                                                 std::size_t stride)
{
    return allocate(width, height, pixelFormat, {PlaneLayout{stride, height}});
}

std::shared_ptr<VideoFrame> VideoFrame::allocate(int width, int height, std::uint32_t pixelFormat,
                                                 const std::vector<PlaneLayout>& planes)
{
    if (width <= 0 || height <= 0 || planes.empty())
        throw std::invalid_argument("A frame needs a positive size and at least one plane.");
    std::shared_ptr<VideoFrame> frame(new VideoFrame());
    frame->width_ = width;
    frame->height_ = height;
    frame->pixelFormat_ = pixelFormat;
    frame->planes_ = planes;
    std::size_t total = 0;
    for (const auto& layout : planes) {
        if (layout.rows <= 0 || layout.stride == 0)
            throw std::invalid_argument("A frame plane needs rows and a stride.");
        frame->offsets_.push_back(total);
        total += layout.stride * static_cast<std::size_t>(layout.rows);
    }
    frame->storage_ = std::make_unique_for_overwrite<std::uint8_t[]>(total);
    frame->size_ = total;
    return frame;
}

} // namespace vidmira::platform
