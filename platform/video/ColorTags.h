#pragma once

namespace vidmira::platform::colortag {

// The texts a frame's colour tags hold (FrameColorTags in VideoFrame.h). Producers fill
// the tags with exactly these constants; consumers compare with them as text. A source
// whose colour matches none of them leaves the tag absent or gives a text of its own.

// Colour primaries.
inline constexpr const char* primariesITU_R_709_2 = "ITU_R_709_2";
inline constexpr const char* primariesP3_D65 = "P3_D65";
inline constexpr const char* primariesITU_R_2020 = "ITU_R_2020";

// Transfer functions.
inline constexpr const char* transferSRGB = "sRGB";
inline constexpr const char* transferITU_R_709_2 = "ITU_R_709_2";
inline constexpr const char* transferSMPTE_240M_1995 = "SMPTE_240M_1995";
inline constexpr const char* transferSMPTE_ST_2084_PQ = "SMPTE_ST_2084_PQ";
inline constexpr const char* transferITU_R_2100_HLG = "ITU_R_2100_HLG";

// YCbCr matrices.
inline constexpr const char* matrixITU_R_709_2 = "ITU_R_709_2";
inline constexpr const char* matrixITU_R_601_4 = "ITU_R_601_4";
inline constexpr const char* matrixITU_R_2020 = "ITU_R_2020";

} // namespace vidmira::platform::colortag
