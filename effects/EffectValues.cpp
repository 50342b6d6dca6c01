/*
 * Layers an effect's values: the defaults form the base, and one upper layer, a preset or the
 * user's stored values, replaces entries key by key. The single-key lookup builds the same merged
 * map first, so both functions agree on what is in force.
 */
#include "effects/EffectValues.h"

#include <cmath>

namespace vidmira {

namespace {

void overlay(EffectValueMap& values, const EffectValueMap& upper)
{
    for (auto it = upper.constBegin(); it != upper.constEnd(); ++it) {
        // Skipping a non-finite entry leaves the value already in the map standing.
        if (std::isfinite(it.value()))
            values.insert(it.key(), it.value());
    }
}

} // namespace

EffectValueMap effectiveEffectValues(const VideoEffect& effect, const std::optional<QString>& presetName,
                                     const EffectValues& storedValues)
{
    EffectValueMap values = effect.defaultValues();
    if (presetName) {
        for (const EffectPreset& preset : effect.presets) {
            if (preset.name == *presetName) {
                overlay(values, preset.values);
                // Returning here keeps stored values out; a preset name that matches nothing falls
                // through to them instead.
                return values;
            }
        }
    }
    if (auto stored = storedValues.constFind(effect.id); stored != storedValues.cend())
        overlay(values, *stored);
    return values;
}

double effectValueForKey(const VideoEffect& effect, const QString& key, const std::optional<QString>& presetName,
                         const EffectValues& storedValues)
{
    const EffectValueMap values = effectiveEffectValues(effect, presetName, storedValues);
    if (auto found = values.constFind(key); found != values.cend())
        return *found;
    for (const EffectParameter& parameter : effect.parameters) {
        if (parameter.key == key)
            return parameter.defaultValue;
    }
    return 0;
}

} // namespace vidmira
