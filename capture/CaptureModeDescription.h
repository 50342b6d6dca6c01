#pragma once

#include "platform/video/CaptureFormat.h"

#include <QSize>
#include <QString>

#include <optional>

namespace vidmira {

// "<W> × <H> @ <fps> FPS • <fourcc>": a capture mode as the settings and diagnostics
// show it, the rate as formattedFPS gives it.
QString captureModeDescription(const platform::CaptureFormat& format, double frameRate);

// The same with the delivered frame size in place of the format's, followed by
// " (device reports <W> × <H>)" with the format's size when the two differ. Without a
// delivered size, or with a side of 0 or less, the plain description.
QString captureModeDescription(const platform::CaptureFormat& format, double frameRate,
                               const std::optional<QSize>& deliveredFrameSize);

} // namespace vidmira
