#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <vector>

namespace vidmira {

// Parameter key to value, as the settings store, presets and resolution use them.
using EffectValueMap = QMap<QString, double>;

// One tunable value of an effect; its position in the list is its slot in the shader's
// parameter array.
struct EffectParameter {
    QString key;
    QString name;
    double min = 0;
    double max = 0;
    double defaultValue = 0;
    // The slider's increment; it never changes what the shader receives.
    std::optional<double> step;

    bool operator==(const EffectParameter&) const = default;
};

// A named set of values; parameters it does not list take their defaults while it applies.
struct EffectPreset {
    QString name;
    EffectValueMap values;

    bool operator==(const EffectPreset&) const = default;
};

// A display effect: a fragment shader with its parameters and presets. The same value is
// the in-memory definition and, through the package coding, the .vmfx file.
struct VideoEffect {
    QString id;
    QString name;
    QString description;
    QString source;
    QList<EffectParameter> parameters;
    QList<EffectPreset> presets;
    // True for the effects compiled into the application; never written to a package.
    bool isBuiltIn = false;

    bool operator==(const VideoEffect&) const = default;

    // Every parameter's key with its default.
    EffectValueMap defaultValues() const;

    // One value per parameter, in declaration order: the map's value for its key, else the
    // default; a value that is not a finite number counts as absent, so a damaged setting
    // can never reach the shader. Clamped to at least min, then to at most max.
    std::vector<float> resolvedValues(const EffectValueMap& values) const;
};

} // namespace vidmira
