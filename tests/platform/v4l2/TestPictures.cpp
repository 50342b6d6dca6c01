#include "tests/platform/v4l2/TestPictures.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <turbojpeg.h>

namespace vidmira::testing {

Bgra quadrantColour(int x, int y, int width, int height)
{
    const bool right = x >= width / 2, bottom = y >= height / 2;
    if (!right && !bottom)
        return {0, 0, 255, 255};
    if (right && !bottom)
        return {0, 255, 0, 255};
    if (!right)
        return {255, 0, 0, 255};
    return {255, 255, 255, 255};
}

std::vector<std::uint8_t> quadrantPicture(int width, int height)
{
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Bgra c = quadrantColour(x, y, width, height);
            std::uint8_t* p = &pixels[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
            p[3] = c.a;
        }
    return pixels;
}

std::vector<std::uint8_t> quadrantJpeg(int width, int height, int subsampling)
{
    tjhandle compressor = tjInitCompress();
    if (!compressor)
        throw std::runtime_error("no JPEG compressor");
    auto pixels = quadrantPicture(width, height);
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int status = tjCompress2(compressor, pixels.data(), width, width * 4, height, TJPF_BGRA, &jpeg, &size,
                                   subsampling < 0 ? TJSAMP_420 : subsampling, 95, 0);
    std::vector<std::uint8_t> bytes;
    if (status == 0)
        bytes.assign(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(compressor);
    if (status != 0)
        throw std::runtime_error("JPEG encoding failed");
    return bytes;
}

int largestQuadrantError(const platform::VideoFrame& frame, int margin)
{
    const int width = frame.width(), height = frame.height();
    int worst = 0;
    for (int y = 0; y < height; ++y) {
        if (std::abs(y - height / 2) < margin)
            continue;
        for (int x = 0; x < width; ++x) {
            if (std::abs(x - width / 2) < margin)
                continue;
            const Bgra want = quadrantColour(x, y, width, height);
            const std::uint8_t* p = frame.plane(0) + std::size_t(y) * frame.stride(0) + std::size_t(x) * 4;
            worst = std::max({worst, std::abs(p[0] - want.b), std::abs(p[1] - want.g), std::abs(p[2] - want.r),
                              std::abs(p[3] - want.a)});
        }
    }
    return worst;
}

} // namespace vidmira::testing
