#pragma once

#include <cstdint>

namespace vidmira::platform {

// Pixel-format codes are four characters packed most significant byte first, so 'BGRA'
// is 0x42475241. V4L2 packs its fourcc the other way round; the V4L2 layer converts.
constexpr std::uint32_t fourCharCode(const char (&text)[5])
{
    return (std::uint32_t(std::uint8_t(text[0])) << 24) | (std::uint32_t(std::uint8_t(text[1])) << 16)
        | (std::uint32_t(std::uint8_t(text[2])) << 8) | std::uint32_t(std::uint8_t(text[3]));
}

namespace pixelformat {
inline constexpr std::uint32_t bgra = fourCharCode("BGRA");
inline constexpr std::uint32_t yuyv = fourCharCode("YUYV");
inline constexpr std::uint32_t uyvy = fourCharCode("UYVY");
inline constexpr std::uint32_t nv12 = fourCharCode("NV12");
inline constexpr std::uint32_t mjpg = fourCharCode("MJPG");
} // namespace pixelformat

} // namespace vidmira::platform
