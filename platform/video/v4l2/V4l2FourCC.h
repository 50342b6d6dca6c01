#pragma once

#include <cstdint>
#include <string>

namespace vidmira::platform::v4l2 {

// V4L2 packs a fourcc first character in the lowest byte; the capture layer's codes carry
// it in the highest byte. The conversion is a byte swap either way.
constexpr std::uint32_t swapFourCC(std::uint32_t code)
{
    return ((code & 0xFFu) << 24) | ((code & 0xFF00u) << 8) | ((code >> 8) & 0xFF00u) | (code >> 24);
}

constexpr std::uint32_t codeFromV4l2(std::uint32_t v4l2FourCC) { return swapFourCC(v4l2FourCC); }
constexpr std::uint32_t v4l2FromCode(std::uint32_t code) { return swapFourCC(code); }

// The four characters of a V4L2 fourcc, as V4L2 names the format ("YUYV", "MJPG").
inline std::string v4l2FourCCText(std::uint32_t v4l2FourCC)
{
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i)
        text[static_cast<std::size_t>(i)] = static_cast<char>((v4l2FourCC >> (8 * i)) & 0xFFu);
    return text;
}

} // namespace vidmira::platform::v4l2
