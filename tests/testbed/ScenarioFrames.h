#pragma once

#include "Scenario.h"

#include "platform/video/simulated/SimulatedCaptureDevice.h"

#include <QImage>
#include <QSize>

#include <optional>

namespace vidmira::testbed {

// The picture of a source at a frame size: an image scaled to it, text lines black on
// white in a large monospaced font, or eight colour bars. variant counts the changes
// since the start; an odd one shows the picture inverted.
QImage renderFramePicture(const FrameSource& source, QSize size, long variant);

// Paints each frame from the source; with changeEvery the picture changes every that many
// seconds of the process clock.
platform::simulated::FramePainter makeFramePainter(const FrameSource& source, std::optional<double> changeEvery);

} // namespace vidmira::testbed
