#pragma once

#include "effects/VideoEffect.h"
#include "ui/settings/PickerItem.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace vidmira {
class EffectSelection;
}

namespace vidmira::ui {

// The published state the Effects pane is a function of.
struct EffectsPaneState {
    bool effectsEnabled = false;
    QString selectedEffectID;
    std::optional<QString> selectedPresetName;
    // Id and name of every effect of the library, built-in ones first.
    std::vector<std::pair<QString, QString>> effects;
    std::optional<VideoEffect> currentEffect;
    // The value in force for each parameter key of the current effect.
    EffectValueMap values;
    std::optional<QString> compileError;
};

// How a parameter's slider moves: in steps of the parameter's own, or continuously.
struct EffectSlider {
    double min = 0;
    double max = 0;
    // Positions from min on, step apart: the step count of a stepped slider, else a fine grid.
    int positions = 0;
    double step = 0;
    bool stepped = false;

    friend bool operator==(const EffectSlider&, const EffectSlider&) = default;
};

// One parameter's row: its name, the value as text, and its slider; a parameter whose
// range is reversed gets no slider, since it has no value to move between.
struct EffectParameterRow {
    QString key;
    QString name;
    double value = 0;
    QString valueText;
    std::optional<EffectSlider> slider;
};

struct EffectsPaneView {
    // "Display Effects"
    bool effectsEnabled = false;
    PickerItems effectItems;
    std::optional<QString> effectSelection;
    bool effectPickerEnabled = false;
    std::optional<QString> descriptionNote;
    QString displayOnlyNote;
    // "Preset"
    bool presetSectionVisible = false;
    PickerItems presetItems;
    std::optional<QString> presetSelection;
    // "Parameters"
    bool parametersSectionVisible = false;
    std::vector<EffectParameterRow> parameterRows;
    // "Effect Library"
    std::optional<QString> compileError;
    bool exportEnabled = false;
    QString libraryNote;
};

// The positions of a continuous slider.
inline constexpr int continuousSliderPositions = 1000;

EffectsPaneState readEffectsPaneState(const EffectSelection& effects);

// A step of at least 1 shows whole numbers (halves away from zero), anything else two
// decimals; a value no whole number can show keeps the two decimals.
QString effectValueText(double value, const std::optional<double>& step);

// Stepped when the step is positive and gives at most 16 steps; reversed ranges have none.
std::optional<EffectSlider> effectSlider(const EffectParameter& parameter);
int sliderPosition(const EffectSlider& slider, double value);
double sliderValue(const EffectSlider& slider, int position);

EffectsPaneView effectsPaneView(const EffectsPaneState& state);

// The "Preset" picker's choice: the empty tag ("Custom") lets the preset go.
void choosePreset(EffectSelection& effects, const QString& tag);

} // namespace vidmira::ui
