#pragma once

#include <array>

namespace vidmira {

using Rgb = std::array<float, 3>;
using Matrix3 = std::array<std::array<float, 3>, 3>; // row-major

// Linear Display P3 (D65) to linear sRGB. The desktop is taken to be sRGB, so a frame
// whose output space is Display P3 is converted in the final pass.
inline constexpr Matrix3 displayP3ToSrgbLinear{{
    {1.2249401f, -0.2249404f, 0.0000000f},
    {-0.0420569f, 1.0420571f, 0.0000000f},
    {-0.0196376f, -0.0786361f, 1.0982735f},
}};

// The sRGB transfer curve (Display P3 uses the same one), both directions.
float srgbToLinear(float encoded);
float linearToSrgb(float linear);

// An encoded P3 colour as the encoded sRGB colour the final pass makes of it (clamped).
Rgb displayP3ToSrgb(const Rgb& encoded);

// Studio-range BT.709 Y'CbCr (8-bit codes over 255) to encoded RGB, clamped to 0..1.
Rgb bt709LimitedToRgb(float y, float cb, float cr);

} // namespace vidmira
