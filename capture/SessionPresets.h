#pragma once

#include "platform/video/CaptureFormat.h"
#include "platform/video/MediaDuration.h"

#include <optional>
#include <string>
#include <vector>

namespace vidmira {

// The preset named by the format's size; "high" for sizes without their own preset.
std::string dimensionSessionPreset(const platform::CaptureFormat& format);

// The dimension preset, then "high" unless it is that already.
std::vector<std::string> preferredSessionPresets(const platform::CaptureFormat& format);

// The frame duration that selects rate in format: the first range that holds rate (with
// 0.01 of slack) decides; its own durations at its ends, else 1 / rate at microseconds.
// Absent when no range holds rate.
std::optional<platform::MediaDuration> frameDuration(const platform::CaptureFormat& format, double rate);

} // namespace vidmira
