#pragma once

#include "platform/video/CaptureFormat.h"

#include <QString>

#include <cstdint>

namespace vidmira {

// The four bytes of a code, most significant first, each as the character of that value
// (Latin-1; a zero byte stays U+0000). Always four characters.
QString stringForFourCharCode(std::uint32_t code);

// The pixel-format text users see: the code's text, or "<source>/<code>" for a format the
// device decodes from another one ("MJPG/2vuy").
QString fourcc(const platform::CaptureFormat& format);

// 0 (packed 4:2:2, best) to 4 (unknown), from the text before any "/".
int fourccPriority(const QString& text);

} // namespace vidmira
