#pragma once

#include "platform/video/VideoFrame.h"

#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vidmira {

// A coarse grid of 8-bit luma samples of a frame, stored row by row from the top. It
// tells whether the picture changed without looking at every pixel.
using FrameFingerprint = std::vector<std::uint8_t>;

inline constexpr int frameFingerprintColumns = 64;
inline constexpr int frameFingerprintRows = 36;
// A difference at or above this counts as a changed picture.
inline constexpr double frameFingerprintChangeThreshold = 0.015;
// Two samples differ when they are at least this far apart.
inline constexpr int frameFingerprintSampleTolerance = 16;

enum class FrameFingerprintFailure {
    emptyGrid,   // a column or row count of 0 or less
    notBGRA,     // the frame is not 32-bit BGRA
    emptyRegion, // the region is empty or under one pixel wide or high
    unreadable,  // the frame's rows are shorter than its width says
};

struct FrameFingerprintResult {
    FrameFingerprint samples; // empty unless failure is absent
    std::optional<FrameFingerprintFailure> failure;
};

// Samples columns x rows pixels of the frame, or of the part of it that area covers
// (when given): each sample is the pixel nearest the centre of one grid cell, its luma
// (54 R + 183 G + 19 B) >> 8. Reads the pixels in place; honours the frame's stride.
FrameFingerprintResult sampleFrameFingerprint(const platform::VideoFrame& frame, const std::optional<QRectF>& area,
                                              int columns, int rows);

// The fraction of positions whose samples differ by frameFingerprintSampleTolerance or
// more; 1.0 when a is empty or the lengths differ.
double frameFingerprintDifference(const FrameFingerprint& a, const FrameFingerprint& b);

// The log line for a fingerprint asked of a frame that is not BGRA.
QString frameFingerprintSkippedText();

} // namespace vidmira
