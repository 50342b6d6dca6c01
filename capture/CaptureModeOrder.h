#pragma once

#include "foundation/PreferredVideoMode.h"
#include "capture/CaptureDeviceFormat.h"

#include <optional>
#include <vector>

namespace vidmira {

// True when a is listed before b: larger area, then higher rate (rates within 0.01 count
// as equal here), then better pixel-format priority, then pixel-format text.
bool modeSortsBefore(const CaptureDeviceFormat& a, const CaptureDeviceFormat& b);

// A device's modes best first. The order above is not transitive, so the sort is a
// stable merge sort that is well defined for it.
void sortModesBestFirst(std::vector<CaptureDeviceFormat>& modes);

// Among the modes of this size and code, the one whose rate is nearest rate; the
// earliest wins ties.
std::optional<CaptureDeviceFormat> nearestMode(const std::vector<CaptureDeviceFormat>& modes, std::int64_t width,
                                               std::int64_t height, std::int64_t pixelFormat, double rate);

// The mode that a remembered mode names in a device's list.
std::optional<CaptureDeviceFormat> selectionMatching(const PreferredVideoMode& remembered,
                                                     const std::vector<CaptureDeviceFormat>& modes);

} // namespace vidmira
