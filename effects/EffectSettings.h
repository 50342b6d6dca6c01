#pragma once

#include "effects/VideoEffect.h"

#include <optional>
#include <vector>

namespace vidmira {

// The renderer's per-frame copy of the effect settings: draw the effect only when enabled,
// which holds only together with an effect. One value per parameter, clamped.
struct EffectSettings {
    bool enabled = false;
    std::optional<VideoEffect> effect;
    std::vector<float> parameters;
};

} // namespace vidmira
