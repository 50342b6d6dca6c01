#pragma once

#include "foundation/VideoColorMode.h"
#include "platform/video/VideoFrame.h"

#include <QString>

#include <cstdint>

namespace vidmira {

// A frame's colour description in readable names, and the colour space to show it in.
struct VideoColorMetadata {
    enum class OutputSpace { sRGB, displayP3 };

    QString primaries;
    QString transferFunction;
    QString yCbCrMatrix;
    QString range;
    QString pixelFormat;
    OutputSpace outputSpace = OutputSpace::sRGB;
    bool isHDRTagged = false;

    // Reads the frame's colour tags and pixel format, never its pixels.
    static VideoColorMetadata read(const platform::VideoFrame& frame, VideoColorMode mode);

    // "<primaries> • <transfer> • <matrix> • <range>"
    QString summary() const;

    // The code's four ASCII characters, or "0x%08X" when a byte is above 127.
    static QString fourCC(std::uint32_t code);

    friend bool operator==(const VideoColorMetadata&, const VideoColorMetadata&) = default;
};

} // namespace vidmira
