#pragma once

#include "foundation/AppPreferences.h"
#include "effects/VideoEffect.h"

#include <optional>

namespace vidmira {

// The values in force for an effect: its defaults, overlaid by the first preset with the
// selected name when the effect has one (the user's values are then not used), else by
// the user's stored values for the effect's id. Keys without a parameter are carried
// along; values that are not finite numbers are left out, so their defaults apply.
EffectValueMap effectiveEffectValues(const VideoEffect& effect, const std::optional<QString>& presetName,
                                     const EffectValues& storedValues);

// The value a slider shows: the effective value of the key, else the default of the
// effect's first parameter with that key, else 0.
double effectValueForKey(const VideoEffect& effect, const QString& key, const std::optional<QString>& presetName,
                         const EffectValues& storedValues);

} // namespace vidmira
