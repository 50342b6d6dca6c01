/*
 * Converts the colour mode to its stored text and back, with the spellings kept in rawValue alone
 * because the parser compares against its results.
 */
#include "foundation/VideoColorMode.h"

namespace vidmira {

QString rawValue(VideoColorMode mode)
{
    switch (mode) {
    case VideoColorMode::automatic:
        return QStringLiteral("automatic");
    case VideoColorMode::rec709:
        return QStringLiteral("rec709");
    case VideoColorMode::displayP3:
        return QStringLiteral("displayP3");
    }
    // Reached only with a value outside the enumeration, such as one cast from an integer.
    return QStringLiteral("automatic");
}

std::optional<VideoColorMode> videoColorModeFromRawValue(const QString& text)
{
    // A new mode must be added here too, or its own text would not parse.
    for (VideoColorMode mode : {VideoColorMode::automatic, VideoColorMode::rec709, VideoColorMode::displayP3}) {
        if (text == rawValue(mode))
            return mode;
    }
    return std::nullopt;
}

} // namespace vidmira
