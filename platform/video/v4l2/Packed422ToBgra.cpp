#include "platform/video/v4l2/Packed422ToBgra.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#if defined(__x86_64__)
#include <immintrin.h>
#define VIDMIRA_PACKED422_AVX2 1
#endif

namespace vidmira::platform::v4l2 {
namespace {

std::int16_t q12(double factor)
{
    return std::int16_t(std::lround(factor * 4096.0));
}

// The vector instruction's product: the upper half of a 32-bit product, rounded down.
int upperHalf(int a, int b)
{
    return (a * b) >> 16;
}

std::uint8_t level(int q4)
{
    return std::uint8_t(std::clamp(q4 >> 4, 0, 255));
}

// One pixel at a time, exactly as the vector code computes.
void convertPairs(const std::uint8_t* in, std::uint8_t* out, int pairs, Packed422Order order,
                  const YuvToBgraFactors& f)
{
    const bool yuyv = order == Packed422Order::yuyv;
    for (int p = 0; p < pairs; ++p, in += 4, out += 8) {
        const int y0 = yuyv ? in[0] : in[1], y1 = yuyv ? in[2] : in[3];
        const int cb = (yuyv ? in[1] : in[0]) - 128, cr = (yuyv ? in[3] : in[2]) - 128;
        const int blue = upperHalf(cb * 256, f.cbToBlue);
        const int green = upperHalf(cb * 256, f.cbToGreen) + upperHalf(cr * 256, f.crToGreen);
        const int red = upperHalf(cr * 256, f.crToRed);
        const int luma[] = {y0, y1};
        for (int k = 0; k < 2; ++k) {
            const int base = int((unsigned(luma[k]) * 256u * f.luma) >> 16) + f.lumaBias;
            out[4 * k] = level(base + blue);
            out[4 * k + 1] = level(base + green);
            out[4 * k + 2] = level(base + red);
            out[4 * k + 3] = 255;
        }
    }
}

#ifdef VIDMIRA_PACKED422_AVX2

// Sixteen pixels a step. Each 128-bit lane holds eight pixels' samples; the shuffles place
// each sample in the upper byte of a 16-bit word (Y × 256, and Cb, Cr × 256 with their sign
// flipped, which is (C − 128) × 256), the products keep their upper halves, and the sums in
// Q4 are packed to bytes with saturation and woven into B, G, R, A.
__attribute__((target("avx2"))) int convertRowAvx2(const std::uint8_t* in, std::uint8_t* out, int width,
                                                   Packed422Order order, const YuvToBgraFactors& f)
{
    // Byte indices within a lane of eight pixels' samples; -128 gives a zero byte.
    const bool yuyv = order == Packed422Order::yuyv;
    const int lumaAt = yuyv ? 0 : 1, cbAt = yuyv ? 1 : 0, crAt = yuyv ? 3 : 2;
    alignas(32) std::int8_t masks[3][32];
    for (int i = 0; i < 32; i += 2) {
        const int pixel = (i / 2) % 8;
        for (auto& mask : masks)
            mask[i] = -128;
        masks[0][i + 1] = std::int8_t(lumaAt + 2 * pixel);
        masks[1][i + 1] = std::int8_t(cbAt + 4 * (pixel / 2));
        masks[2][i + 1] = std::int8_t(crAt + 4 * (pixel / 2));
    }
    const __m256i yMask = _mm256_load_si256(reinterpret_cast<const __m256i*>(masks[0]));
    const __m256i cbMask = _mm256_load_si256(reinterpret_cast<const __m256i*>(masks[1]));
    const __m256i crMask = _mm256_load_si256(reinterpret_cast<const __m256i*>(masks[2]));
    const __m256i weave = _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 0, 8, 1, 9, 2, 10,
                                           3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
    const __m256i sign = _mm256_set1_epi16(std::int16_t(-32768));
    const __m256i opaque = _mm256_set1_epi16(255);
    const __m256i luma = _mm256_set1_epi16(std::int16_t(f.luma));
    const __m256i lumaBias = _mm256_set1_epi16(f.lumaBias);
    const __m256i cbToBlue = _mm256_set1_epi16(f.cbToBlue);
    const __m256i cbToGreen = _mm256_set1_epi16(f.cbToGreen);
    const __m256i crToGreen = _mm256_set1_epi16(f.crToGreen);
    const __m256i crToRed = _mm256_set1_epi16(f.crToRed);
    int x = 0;
    for (; x + 16 <= width; x += 16, in += 32, out += 64) {
        const __m256i samples = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const __m256i y = _mm256_shuffle_epi8(samples, yMask);
        const __m256i cb = _mm256_xor_si256(_mm256_shuffle_epi8(samples, cbMask), sign);
        const __m256i cr = _mm256_xor_si256(_mm256_shuffle_epi8(samples, crMask), sign);
        const __m256i base = _mm256_add_epi16(_mm256_mulhi_epu16(y, luma), lumaBias);
        const __m256i blue = _mm256_srai_epi16(_mm256_add_epi16(base, _mm256_mulhi_epi16(cb, cbToBlue)), 4);
        const __m256i green = _mm256_srai_epi16(
            _mm256_add_epi16(base, _mm256_add_epi16(_mm256_mulhi_epi16(cb, cbToGreen), _mm256_mulhi_epi16(cr, crToGreen))),
            4);
        const __m256i red = _mm256_srai_epi16(_mm256_add_epi16(base, _mm256_mulhi_epi16(cr, crToRed)), 4);
        const __m256i blueGreen = _mm256_shuffle_epi8(_mm256_packus_epi16(blue, green), weave);
        const __m256i redAlpha = _mm256_shuffle_epi8(_mm256_packus_epi16(red, opaque), weave);
        const __m256i low = _mm256_unpacklo_epi16(blueGreen, redAlpha);   // pixels 0-3, 8-11
        const __m256i high = _mm256_unpackhi_epi16(blueGreen, redAlpha);  // pixels 4-7, 12-15
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_permute2x128_si256(low, high, 0x31));
    }
    return x;
}

bool hasAvx2()
{
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}

#endif

} // namespace

YuvToBgraFactors yuvToBgraFactors(double kr, double kb, bool fullRange)
{
    const double kg = 1 - kr - kb;
    const double lumaScale = fullRange ? 1.0 : 255.0 / 219.0;
    const double chromaScale = fullRange ? 1.0 : 255.0 / 224.0;
    const double black = fullRange ? 0.0 : 16.0;
    YuvToBgraFactors f;
    f.luma = std::uint16_t(std::lround(lumaScale * 4096.0));
    f.lumaBias = std::int16_t(8 - std::lround(black * lumaScale * 16.0));
    f.cbToBlue = q12(2 * (1 - kb) * chromaScale);
    f.cbToGreen = q12(-2 * (1 - kb) * kb / kg * chromaScale);
    f.crToGreen = q12(-2 * (1 - kr) * kr / kg * chromaScale);
    f.crToRed = q12(2 * (1 - kr) * chromaScale);
    return f;
}

void packed422ToBgra(const std::uint8_t* source, int sourceStride, std::uint8_t* destination, int destinationStride,
                     int width, int height, Packed422Order order, const YuvToBgraFactors& factors)
{
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* in = source + std::ptrdiff_t(row) * sourceStride;
        std::uint8_t* out = destination + std::ptrdiff_t(row) * destinationStride;
        int done = 0;
#ifdef VIDMIRA_PACKED422_AVX2
        if (hasAvx2())
            done = convertRowAvx2(in, out, width, order, factors);
#endif
        convertPairs(in + 2 * done, out + 4 * done, (width - done) / 2, order, factors);
    }
}

} // namespace vidmira::platform::v4l2
