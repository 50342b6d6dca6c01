#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vidmira::platform {

// A frame's colour description as its source tagged it. Each tag holds the capture
// layer's constant text (see ColorTags.h), absent when the source said nothing.
struct FrameColorTags {
    std::optional<std::string> primaries;
    std::optional<std::string> transferFunction;
    std::optional<std::string> yCbCrMatrix;

    friend bool operator==(const FrameColorTags&, const FrameColorTags&) = default;
};

// One captured picture. It owns its pixels (never a driver's buffer) and is immutable
// once shared: the producer fills a VideoFrame it holds alone, then hands it on as a
// FramePtr, and every consumer reads the same pixels without copying them.
class VideoFrame {
public:
    struct PlaneLayout {
        std::size_t stride = 0; // bytes from one row to the next
        int rows = 0;
    };

    // Packed single-plane frame (BGRA, YUYV, UYVY): stride is at least width * bytes per pixel.
    static std::shared_ptr<VideoFrame> allocate(int width, int height, std::uint32_t pixelFormat,
                                                std::size_t stride);
    // Multi-plane frame (NV12: two planes).
    static std::shared_ptr<VideoFrame> allocate(int width, int height, std::uint32_t pixelFormat,
                                                const std::vector<PlaneLayout>& planes);

    int width() const { return width_; }
    int height() const { return height_; }
    std::uint32_t pixelFormat() const { return pixelFormat_; }

    int planeCount() const { return static_cast<int>(planes_.size()); }
    const std::uint8_t* plane(int index) const { return storage_.get() + offsets_.at(index); }
    std::uint8_t* mutablePlane(int index) { return storage_.get() + offsets_.at(index); }
    std::size_t byteSize() const { return size_; }
    std::size_t stride(int index) const { return planes_.at(index).stride; }
    int rows(int index) const { return planes_.at(index).rows; }

    const FrameColorTags& colorTags() const { return colorTags_; }
    void setColorTags(FrameColorTags tags) { colorTags_ = std::move(tags); }

    // Monotonic seconds (process clock) at which the frame was captured.
    double presentationTime() const { return presentationTime_; }
    void setPresentationTime(double seconds) { presentationTime_ = seconds; }

private:
    VideoFrame() = default;

    int width_ = 0;
    int height_ = 0;
    std::uint32_t pixelFormat_ = 0;
    std::vector<PlaneLayout> planes_;
    std::vector<std::size_t> offsets_;
    // Not zero-filled: every producer writes each pixel, and a frame is allocated per capture.
    std::unique_ptr<std::uint8_t[]> storage_;
    std::size_t size_ = 0;
    FrameColorTags colorTags_;
    double presentationTime_ = 0;
};

using FramePtr = std::shared_ptr<const VideoFrame>;

} // namespace vidmira::platform
