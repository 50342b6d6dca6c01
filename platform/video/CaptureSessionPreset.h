#pragma once

namespace vidmira::platform::sessionpreset {

// A capture session's preset names the picture size it aims at. V4L2 has no presets: a
// session keeps the value it was given so that diagnostics can show it, and the size in
// use comes from the device's active format.
inline constexpr const char* size352x288 = "preset.352x288";
inline constexpr const char* size640x480 = "preset.640x480";
inline constexpr const char* size960x540 = "preset.960x540";
inline constexpr const char* size1280x720 = "preset.1280x720";
inline constexpr const char* size1920x1080 = "preset.1920x1080";
inline constexpr const char* size3840x2160 = "preset.3840x2160";
inline constexpr const char* high = "preset.high"; // the best the device offers; a new session's preset

} // namespace vidmira::platform::sessionpreset
