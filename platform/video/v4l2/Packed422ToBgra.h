#pragma once

#include <cstdint>

namespace vidmira::platform::v4l2 {

// One YCbCr matrix and range as the 16-bit fixed-point factors the packed 4:2:2 conversion
// multiplies by. Sums are kept with four fraction bits (Q4), so that the result is rounded
// once at the end: within one level of exact arithmetic for every input.
struct YuvToBgraFactors {
    std::uint16_t luma = 0;   // Y × 256 × luma / 65536 = the luma term in Q4
    std::int16_t lumaBias = 0; // minus the black level's term, plus a half for rounding (Q4)
    std::int16_t cbToBlue = 0; // (Cb − 128) × 256 × factor / 65536 = the term in Q4
    std::int16_t cbToGreen = 0;
    std::int16_t crToGreen = 0;
    std::int16_t crToRed = 0;
};

// The factors of the matrix with luma weights kr and kb (BT.709: 0.2126, 0.0722), for
// limited range (luma 16–235, chroma 16–240) or full range.
YuvToBgraFactors yuvToBgraFactors(double kr, double kb, bool fullRange);

enum class Packed422Order { yuyv, uyvy };

// Converts packed 4:2:2 rows (width even) into BGRA rows with alpha 255. Vector code where
// the processor has it (AVX2), otherwise the same arithmetic one pixel at a time; both give
// the same bytes.
void packed422ToBgra(const std::uint8_t* source, int sourceStride, std::uint8_t* destination, int destinationStride,
                     int width, int height, Packed422Order order, const YuvToBgraFactors& factors);

} // namespace vidmira::platform::v4l2
