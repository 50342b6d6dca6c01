#include "display/render/ColorConversion.h"

#include <algorithm>
#include <cmath>

namespace vidmira {

float srgbToLinear(float encoded)
{
    return encoded <= 0.04045f ? encoded / 12.92f : std::pow((encoded + 0.055f) / 1.055f, 2.4f);
}

float linearToSrgb(float linear)
{
    linear = std::clamp(linear, 0.0f, 1.0f);
    return linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
}

Rgb displayP3ToSrgb(const Rgb& encoded)
{
    const Rgb linear{srgbToLinear(encoded[0]), srgbToLinear(encoded[1]), srgbToLinear(encoded[2])};
    Rgb out{};
    for (int row = 0; row < 3; ++row) {
        float sum = 0;
        for (int column = 0; column < 3; ++column)
            sum += displayP3ToSrgbLinear[row][column] * linear[column];
        out[row] = linearToSrgb(sum);
    }
    return out;
}

Rgb bt709LimitedToRgb(float y, float cb, float cr)
{
    const float luma = 1.164384f * (y - 16.0f / 255.0f);
    const float u = cb - 128.0f / 255.0f;
    const float v = cr - 128.0f / 255.0f;
    return {std::clamp(luma + 1.792741f * v, 0.0f, 1.0f), std::clamp(luma - 0.213249f * u - 0.532909f * v, 0.0f, 1.0f),
            std::clamp(luma + 2.112402f * u, 0.0f, 1.0f)};
}

} // namespace vidmira
