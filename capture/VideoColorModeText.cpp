#include "capture/VideoColorModeText.h"

namespace vidmira {

QString displayName(VideoColorMode mode)
{
    switch (mode) {
    case VideoColorMode::automatic: return QStringLiteral("Automatic");
    case VideoColorMode::rec709: return QStringLiteral("Rec. 709 / sRGB");
    case VideoColorMode::displayP3: return QStringLiteral("Display P3");
    }
    return QStringLiteral("Automatic");
}

} // namespace vidmira
