#pragma once

#include "display/effects/VideoEffect.h"

#include <QString>

#include <optional>

namespace vidmira {

// Checks a package before import on the GUI thread's own offscreen GL context, made on
// first use and kept; "OpenGL is not available on this system." when none can be made.
// GUI thread only.
std::optional<QString> validateEffectOnOffscreenContext(const VideoEffect& effect);

} // namespace vidmira
