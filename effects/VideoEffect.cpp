/*
 * Turns an effect's parameter list into values: a map from key to default, and a clamped float
 * list whose order matches the parameters.
 */
#include "effects/VideoEffect.h"

#include <cmath>

namespace vidmira {

EffectValueMap VideoEffect::defaultValues() const
{
    EffectValueMap values;
    // Inserting replaces, so among parameters sharing a key the last default stays.
    for (const EffectParameter& parameter : parameters)
        values.insert(parameter.key, parameter.defaultValue);
    return values;
}

std::vector<float> VideoEffect::resolvedValues(const EffectValueMap& values) const
{
    std::vector<float> resolved;
    resolved.reserve(static_cast<size_t>(parameters.size()));
    for (const EffectParameter& parameter : parameters) {
        double value = parameter.defaultValue;
        if (auto found = values.constFind(parameter.key); found != values.cend() && std::isfinite(*found))
            value = *found;
        // With min 0 and max 1, a stored 1.7 becomes 1; if min exceeds max, max wins.
        if (value <= parameter.min)
            value = parameter.min;
        if (parameter.max < value)
            value = parameter.max;
        resolved.push_back(static_cast<float>(value));
    }
    return resolved;
}

} // namespace vidmira
