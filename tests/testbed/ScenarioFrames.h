#pragma once

#include "Scenario.h"

#include "platform/video/simulated/SimulatedCaptureDevice.h"

#include <QImage>
#include <QSize>

#include <optional>
#include <vector>

namespace vidmira::testbed {

// The picture of a source at a frame size: an image scaled to it, text lines black on
// white in a large monospaced font, or eight colour bars. variant counts the changes
// since the start; an odd one shows the picture inverted.
QImage renderFramePicture(const FrameSource& source, QSize size, long variant);

// Paints each frame from the source; with changeEvery the picture changes every that many
// seconds of the process clock. The pictures for sizes are drawn at once, on the calling
// thread: text drawn on the capture reader's thread would leave that thread's font caches
// behind when it ends.
platform::simulated::FramePainter makeFramePainter(const FrameSource& source, std::optional<double> changeEvery,
                                                   const std::vector<QSize>& sizes = {});

} // namespace vidmira::testbed
