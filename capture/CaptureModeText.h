#pragma once

#include "capture/CaptureDeviceFormat.h"

#include <QString>

namespace vidmira {

// A rate as users read it: whole when within 0.01 of a whole number ("60"), else two
// decimals ("29.97"). Locale-free.
QString formattedFPS(double rate);

// "1920x1080 @ 59.94fps • 420v"; "Invalid Format" (logged) for a format without description.
QString label(const CaptureDeviceFormat& mode);

// "1920x1080 • FPS: 59.94 • 420v '420v'" and the format's extensions.
QString detailedLabel(const CaptureDeviceFormat& mode);

} // namespace vidmira
