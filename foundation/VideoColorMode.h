#pragma once

#include <QString>

#include <optional>

namespace vidmira {

// The user's colour choice for the capture.
enum class VideoColorMode { automatic, rec709, displayP3 };

// "automatic", "rec709", "displayP3".
QString rawValue(VideoColorMode mode);
// The mode whose raw value is exactly text, else absent.
std::optional<VideoColorMode> videoColorModeFromRawValue(const QString& text);

} // namespace vidmira
