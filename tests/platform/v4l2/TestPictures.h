#pragma once

#include "platform/video/VideoFrame.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vidmira::testing {

// Pictures made at test time, with colours known in advance.

struct Bgra {
    std::uint8_t b, g, r, a;
};

// A width x height BGRA picture of four solid quadrants: red, green, blue, white.
std::vector<std::uint8_t> quadrantPicture(int width, int height);
Bgra quadrantColour(int x, int y, int width, int height);

// That picture as a JPEG encoded by libturbojpeg at quality 95, 4:2:0 unless subsampling
// names another TJSAMP_* value.
std::vector<std::uint8_t> quadrantJpeg(int width, int height, int subsampling = -1);

// The largest difference of one channel between frame and expected at (x, y) over every
// pixel that lies at least margin pixels from a quadrant border.
int largestQuadrantError(const platform::VideoFrame& frame, int margin);

} // namespace vidmira::testing
