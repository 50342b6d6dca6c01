#include "ui/settings/EffectsPaneModel.h"

#include "effects/EffectSelection.h"
#include "platform/text/NumberText.h"

#include <algorithm>
#include <cmath>

namespace vidmira::ui {

EffectsPaneState readEffectsPaneState(const EffectSelection& effects)
{
    EffectsPaneState state;
    state.effectsEnabled = effects.effectsEnabled();
    state.selectedEffectID = effects.selectedEffectID();
    state.selectedPresetName = effects.selectedPresetName();
    for (const VideoEffect& effect : effects.effectLibrary().effects())
        state.effects.emplace_back(effect.id, effect.name);
    if (const VideoEffect* effect = effects.currentEffect()) {
        state.currentEffect = *effect;
        for (const EffectParameter& parameter : effect->parameters)
            state.values.insert(parameter.key, effects.effectValue(parameter.key));
    }
    state.compileError = effects.currentEffectCompileError();
    return state;
}

QString effectValueText(double value, const std::optional<double>& step)
{
    if (step && *step >= 1 && std::isfinite(value)) {
        const double whole = std::round(value);
        // 2^63 is the first double beyond the 64-bit range.
        if (whole >= -9223372036854775808.0 && whole < 9223372036854775808.0)
            return QString::number(static_cast<qint64>(whole));
    }
    return platform::fixedQ(value, 2);
}

std::optional<EffectSlider> effectSlider(const EffectParameter& parameter)
{
    if (!std::isfinite(parameter.min) || !std::isfinite(parameter.max) || parameter.min > parameter.max)
        return std::nullopt;
    // Halved, the span of two finite doubles always fits; whole, ±1.7e308 overflows.
    const double halfSpan = parameter.max / 2 - parameter.min / 2;
    EffectSlider slider{parameter.min, parameter.max, 0, 0, false};
    if (!(halfSpan > 0))
        return slider;
    if (parameter.step && *parameter.step > 0 && halfSpan / (*parameter.step / 2) <= 16) {
        slider.stepped = true;
        slider.step = *parameter.step;
        // A step that does not divide the range ends at its last whole step below max.
        slider.positions = int(std::floor(halfSpan / (*parameter.step / 2) + 1e-9));
    } else {
        slider.positions = continuousSliderPositions;
        slider.step = halfSpan / continuousSliderPositions * 2;
    }
    return slider;
}

namespace {

// How far value lies from min, in positions, computed on halves so that no difference of
// two finite doubles overflows.
double positionsFromMin(const EffectSlider& slider, double value)
{
    const double halfDistance = value / 2 - slider.min / 2;
    if (slider.stepped)
        return halfDistance / (slider.step / 2);
    return halfDistance / (slider.max / 2 - slider.min / 2) * slider.positions;
}

} // namespace

int sliderPosition(const EffectSlider& slider, double value)
{
    if (slider.positions <= 0 || !std::isfinite(value))
        return 0;
    const double position = std::round(positionsFromMin(slider, value));
    return int(std::clamp(position, 0.0, double(slider.positions)));
}

double sliderValue(const EffectSlider& slider, int position)
{
    const int clamped = std::clamp(position, 0, slider.positions);
    if (slider.stepped || slider.positions <= 0)
        return std::min(slider.max, (slider.min / 2 + slider.step / 2 * clamped) * 2);
    // A weighted mean of the ends stays within them for any range, ±1.7e308 included.
    const double t = double(clamped) / slider.positions;
    return std::min(slider.max, slider.min * (1 - t) + slider.max * t);
}

EffectsPaneView effectsPaneView(const EffectsPaneState& state)
{
    EffectsPaneView view;
    const VideoEffect* effect = state.currentEffect ? &*state.currentEffect : nullptr;
    view.effectsEnabled = state.effectsEnabled;
    view.effectItems.push_back({QStringLiteral("none"), QStringLiteral("None")});
    for (const auto& [id, name] : state.effects)
        view.effectItems.push_back({id, name});
    view.effectSelection = shownSelection(view.effectItems, state.selectedEffectID);
    view.effectPickerEnabled = state.effectsEnabled;
    if (effect && !effect->description.isEmpty())
        view.descriptionNote = effect->description;
    view.displayOnlyNote =
        QStringLiteral("Effects are applied to the on-screen display only. Screenshots and recordings stay clean.");

    view.presetSectionVisible = state.effectsEnabled && effect && !effect->presets.isEmpty();
    if (view.presetSectionVisible) {
        view.presetItems.push_back({QString(), QStringLiteral("Custom")});
        for (const EffectPreset& preset : effect->presets)
            view.presetItems.push_back({preset.name, preset.name});
        view.presetSelection = shownSelection(view.presetItems, state.selectedPresetName.value_or(QString()));
    }

    view.parametersSectionVisible = state.effectsEnabled && effect;
    if (view.parametersSectionVisible)
        for (const EffectParameter& parameter : effect->parameters) {
            const double value = state.values.value(parameter.key, parameter.defaultValue);
            view.parameterRows.push_back({parameter.key, parameter.name, value,
                                          effectValueText(value, parameter.step), effectSlider(parameter)});
        }

    if (effect)
        view.compileError = state.compileError;
    view.exportEnabled = effect != nullptr;
    view.libraryNote = QStringLiteral(
        "Effects are GLSL shaders in single-file .vmfx packages. Use Reveal Effects Folder to find example effects "
        "you can copy and edit (including a ShaderToy \u2192 GLSL porting template). Imported effects run on your "
        "GPU \u2014 import only ones you trust.");
    return view;
}

void choosePreset(EffectSelection& effects, const QString& tag)
{
    effects.setSelectedPresetName(tag.isEmpty() ? std::nullopt : std::optional<QString>(tag));
}

} // namespace vidmira::ui
