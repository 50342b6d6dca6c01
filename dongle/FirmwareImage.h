#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace vidmira::firmware {

inline constexpr std::uint32_t rp2040Family = 0xE48BFF56;
inline constexpr std::uint32_t rp2350ArmSecureFamily = 0xE48BFF59;
inline constexpr std::uint32_t rp2350RiscVFamily = 0xE48BFF5A;
inline constexpr std::uint32_t rp2350ArmNonSecureFamily = 0xE48BFF5B;
// Blocks for any RP2350 address: boot-loader images put one before their own blocks.
inline constexpr std::uint32_t absoluteFamily = 0xE48BFF57;

// Whether image is a UF2 image whose blocks all carry their three magic numbers and, where
// they name a family, one of the accepted ones (or the absolute family); at least one block
// must name an accepted family.
bool isUF2ImageFor(const QByteArray& image, const std::vector<std::uint32_t>& acceptedFamilies);

// A drive that vanished while the image was copied onto it: the board took the image and
// rebooted only when no more than the last piece was still unwritten.
inline bool vanishedCopyCountsAsFlashed(long long written, long long imageSize, long long lastPiece)
{
    return written > 0 && written >= imageSize - lastPiece;
}

} // namespace vidmira::firmware
