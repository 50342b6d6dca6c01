#pragma once

#include "platform/video/FourCharCode.h"
#include "platform/video/VideoFrame.h"

#include <cstdint>
#include <cstring>
#include <functional>

namespace vidmira::testing {

struct Bgra {
    std::uint8_t b = 0, g = 0, r = 0, a = 255;
};

// A BGRA frame whose pixel (x, y) is colour(x, y); the bytes past each row's width are
// filled with padding, so that a reader that ignores the stride sees the wrong values.
inline platform::FramePtr makeBgraFrame(int width, int height, const std::function<Bgra(int x, int y)>& colour,
                                        std::size_t stride = 0, std::uint8_t padding = 0xEE)
{
    if (stride == 0)
        stride = std::size_t(width) * 4;
    auto frame = platform::VideoFrame::allocate(width, height, platform::pixelformat::bgra, stride);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = frame->mutablePlane(0) + std::size_t(y) * stride;
        std::memset(row, padding, stride);
        for (int x = 0; x < width; ++x) {
            const Bgra c = colour(x, y);
            row[4 * x] = c.b;
            row[4 * x + 1] = c.g;
            row[4 * x + 2] = c.r;
            row[4 * x + 3] = c.a;
        }
    }
    return frame;
}

// Grey levels that differ from pixel to pixel, so that every sample shows where it came from.
inline Bgra gradient(int x, int y)
{
    const auto v = std::uint8_t((x * 7 + y * 13) & 0xFF);
    return {v, v, v, 255};
}

} // namespace vidmira::testing
