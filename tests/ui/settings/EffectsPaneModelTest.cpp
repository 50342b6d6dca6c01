#include "ui/settings/EffectFilePanels.h"
#include "ui/settings/EffectsPaneModel.h"

#include "foundation/PreferenceKeys.h"
#include "effects/EffectPackage.h"
#include "effects/EffectSelection.h"
#include "tests/effects/EffectTestData.h"
#include "tests/fakes/ScriptedEffectChecks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace vidmira::ui {
namespace {

using vidmira::testing::sampleEffect;

TEST(EffectValueTextTest, WholeNumbersForStepsOfOneOrMoreElseTwoDecimals)
{
    struct Case {
        double value;
        std::optional<double> step;
        const char* text;
    };
    const Case cases[] = {
        {1.5, 0.5, "1.50"},     {42, 1, "42"},         {2.5, 1, "3"},       {-2.5, 1, "-3"},
        {2.4, 5, "2"},          {0.125, std::nullopt, "0.12"}, {-0.5, 0.99, "-0.50"},
        {std::numeric_limits<double>::infinity(), 1, "inf"},
        {1e19, 1, "10000000000000000000.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(effectValueText(c.value, c.step), QString::fromLatin1(c.text)) << c.value;
}

TEST(EffectSliderTest, SteppedOnlyForAPositiveStepOfAtMostSixteenSteps)
{
    struct Case {
        const char* name;
        double min, max;
        std::optional<double> step;
        std::optional<EffectSlider> slider;
    };
    const Case cases[] = {
        {"half steps over 0 to 4", 0, 4, 0.5, EffectSlider{0, 4, 8, 0.5, true}},
        {"sixteen steps", 0, 16, 1, EffectSlider{0, 16, 16, 1, true}},
        {"a hundred steps", 0, 100, 1, EffectSlider{0, 100, 1000, 0.1, false}},
        {"no step", 0, 1, std::nullopt, EffectSlider{0, 1, 1000, 0.001, false}},
        {"zero step", 0, 1, 0.0, EffectSlider{0, 1, 1000, 0.001, false}},
        {"step not dividing the range", 0, 1, 0.3, EffectSlider{0, 1, 3, 0.3, true}},
        {"single value", 2, 2, 1, EffectSlider{2, 2, 0, 0, false}},
        {"reversed range", 5, 1, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        const EffectParameter parameter{"k", "K", c.min, c.max, c.min, c.step};
        const auto slider = effectSlider(parameter);
        ASSERT_EQ(slider.has_value(), c.slider.has_value()) << c.name;
        if (!slider)
            continue;
        EXPECT_EQ(slider->positions, c.slider->positions) << c.name;
        EXPECT_EQ(slider->stepped, c.slider->stepped) << c.name;
        EXPECT_DOUBLE_EQ(slider->step, c.slider->step) << c.name;
    }
}

TEST(EffectSliderTest, PositionsAndValuesMapBothWays)
{
    const EffectSlider half = *effectSlider({"k", "K", 0, 4, 0, 0.5});
    EXPECT_EQ(sliderPosition(half, 1.5), 3);
    EXPECT_DOUBLE_EQ(sliderValue(half, 3), 1.5);
    EXPECT_EQ(sliderPosition(half, -7), 0);
    EXPECT_EQ(sliderPosition(half, 99), 8);
    EXPECT_EQ(sliderPosition(half, std::nan("")), 0);
    EXPECT_DOUBLE_EQ(sliderValue(half, 8), 4);

    const EffectSlider fine = *effectSlider({"k", "K", -1, 1, 0, std::nullopt});
    EXPECT_EQ(sliderPosition(fine, 0), 500);
    EXPECT_DOUBLE_EQ(sliderValue(fine, 750), 0.5);
    EXPECT_DOUBLE_EQ(sliderValue(fine, 1000), 1);

    const EffectSlider single = *effectSlider({"k", "K", 2, 2, 2, 1});
    EXPECT_EQ(sliderPosition(single, 2), 0);
    EXPECT_DOUBLE_EQ(sliderValue(single, 0), 2);
}

TEST(EffectSliderTest, ARangeWhoseSpanOverflowsADoubleStillMapsBothWays)
{
    // max - min is beyond the largest double: the span itself cannot be computed.
    struct Case {
        const char* name;
        double min;
        double max;
        std::optional<double> step;
        double value;
        int position;
        double valueAtPosition;
    };
    constexpr double top = 1.7976931348623157e308;
    const Case cases[] = {
        {"the lower end", -1.7e308, 1.7e308, std::nullopt, -1.7e308, 0, -1.7e308},
        {"the middle", -1.7e308, 1.7e308, std::nullopt, 0, 500, 0},
        {"a quarter", -1.7e308, 1.7e308, std::nullopt, -0.85e308, 250, -0.85e308},
        {"the upper end", -1.7e308, 1.7e308, std::nullopt, 1.7e308, 1000, 1.7e308},
        {"the whole range of doubles", -top, top, std::nullopt, 0, 500, 0},
        // 3.4e308 / 1e308 is at most 16 steps: stepped, three whole steps above min.
        {"a step of 1e308", -1.7e308, 1.7e308, 1e308, 1.7e308, 3, 1.3e308},
    };
    for (const Case& c : cases) {
        const auto slider = effectSlider({"k", "K", c.min, c.max, 0, c.step});
        ASSERT_TRUE(slider) << c.name;
        EXPECT_EQ(slider->stepped, c.step.has_value()) << c.name;
        EXPECT_EQ(slider->positions, c.step ? 3 : continuousSliderPositions) << c.name;
        EXPECT_EQ(sliderPosition(*slider, c.value), c.position) << c.name;
        EXPECT_NEAR(sliderValue(*slider, c.position), c.valueAtPosition, 1e-9 * c.max) << c.name;
    }
    const EffectSlider wide = *effectSlider({"k", "K", -1.7e308, 1.7e308, 0, std::nullopt});
    EXPECT_EQ(sliderValue(wide, 0), -1.7e308);
    EXPECT_EQ(sliderValue(wide, continuousSliderPositions), 1.7e308);
}

EffectsPaneState sampleState()
{
    EffectsPaneState state;
    state.effectsEnabled = true;
    state.selectedEffectID = QStringLiteral("sample");
    state.effects = {{"crt", "CRT"}, {"sample", "Sample"}};
    state.currentEffect = sampleEffect();
    state.values = {{"amount", 0.25}, {"count", 480}};
    return state;
}

TEST(EffectsPaneViewTest, EffectOnWithPresetsAndParameters)
{
    EffectsPaneState state = sampleState();
    state.selectedPresetName = QStringLiteral("Strong");
    const EffectsPaneView view = effectsPaneView(state);
    EXPECT_EQ(view.effectItems, (PickerItems{{"none", "None"}, {"crt", "CRT"}, {"sample", "Sample"}}));
    EXPECT_EQ(view.effectSelection, "sample");
    EXPECT_TRUE(view.effectPickerEnabled);
    EXPECT_EQ(view.descriptionNote, "A test effect.");
    EXPECT_EQ(view.displayOnlyNote,
              "Effects are applied to the on-screen display only. Screenshots and recordings stay clean.");
    EXPECT_TRUE(view.presetSectionVisible);
    EXPECT_EQ(view.presetItems, (PickerItems{{"", "Custom"}, {"Strong", "Strong"}, {"Few", "Few"}}));
    EXPECT_EQ(view.presetSelection, "Strong");
    EXPECT_TRUE(view.parametersSectionVisible);
    ASSERT_EQ(view.parameterRows.size(), 2u);
    EXPECT_EQ(view.parameterRows[0].name, "Amount");
    EXPECT_EQ(view.parameterRows[0].valueText, "0.25");
    EXPECT_EQ(view.parameterRows[1].valueText, "480");
    EXPECT_FALSE(view.parameterRows[1].slider->stepped); // 900 steps
    EXPECT_TRUE(view.exportEnabled);
    EXPECT_FALSE(view.compileError);
    EXPECT_EQ(view.libraryNote,
              QString::fromUtf8("Effects are GLSL shaders in single-file .vmfx packages. Use Reveal Effects Folder to "
                                "find example effects you can copy and edit (including a ShaderToy → GLSL porting "
                                "template). Imported effects run on your GPU — import only ones you trust."));
}

TEST(EffectsPaneViewTest, SectionsFollowTheSwitchTheEffectAndItsPresets)
{
    struct Case {
        const char* name;
        std::function<void(EffectsPaneState&)> change;
        bool pickerEnabled, description, presets, parameters, exportEnabled;
    };
    const Case cases[] = {
        {"effects off", [](EffectsPaneState& s) { s.effectsEnabled = false; }, false, true, false, false, true},
        {"no effect",
         [](EffectsPaneState& s) {
             s.selectedEffectID = QStringLiteral("none");
             s.currentEffect.reset();
             s.compileError = QStringLiteral("stale");
         },
         true, false, false, false, false},
        {"effect without presets", [](EffectsPaneState& s) { s.currentEffect->presets.clear(); }, true, true, false,
         true, true},
        {"effect without parameters or description",
         [](EffectsPaneState& s) {
             s.currentEffect->parameters.clear();
             s.currentEffect->description.clear();
         },
         true, false, true, true, true},
    };
    for (const Case& c : cases) {
        EffectsPaneState state = sampleState();
        c.change(state);
        const EffectsPaneView view = effectsPaneView(state);
        EXPECT_EQ(view.effectPickerEnabled, c.pickerEnabled) << c.name;
        EXPECT_EQ(view.descriptionNote.has_value(), c.description) << c.name;
        EXPECT_EQ(view.presetSectionVisible, c.presets) << c.name;
        EXPECT_EQ(view.parametersSectionVisible, c.parameters) << c.name;
        EXPECT_EQ(view.exportEnabled, c.exportEnabled) << c.name;
        EXPECT_FALSE(view.compileError) << c.name;
        if (!c.parameters) {
            EXPECT_TRUE(view.parameterRows.empty()) << c.name;
        }
    }
}

TEST(EffectsPaneViewTest, UnknownPresetOrEffectShowsNoSelectionAndCompileErrorShows)
{
    EffectsPaneState state = sampleState();
    state.selectedPresetName = QStringLiteral("Gone");
    state.compileError = QStringLiteral("0:3(1): error: syntax error");
    EffectsPaneView view = effectsPaneView(state);
    EXPECT_EQ(view.presetSelection, std::nullopt);
    EXPECT_EQ(view.compileError, "0:3(1): error: syntax error");

    state.selectedPresetName.reset();
    EXPECT_EQ(effectsPaneView(state).presetSelection, QString());

    state.selectedEffectID = QStringLiteral("deleted");
    state.currentEffect.reset();
    EXPECT_EQ(effectsPaneView(state).effectSelection, std::nullopt);
}

// The effect selection on a folder holding the sample effect.
class EffectsPaneSelectionTest : public ::testing::Test {
protected:
    class FakePanels final : public EffectFilePanels {
    public:
        std::optional<QString> importAnswer;
        std::optional<QString> exportAnswer;
        std::function<void()> whileExportDialogOpen;
        QStringList proposedNames;
        QStringList alerts;

        std::optional<QString> chooseFileToImport() override { return importAnswer; }
        std::optional<QString> chooseFileToExport(const QString& proposedName) override
        {
            proposedNames << proposedName;
            if (whileExportDialogOpen)
                whileExportDialogOpen();
            return exportAnswer;
        }
        void showAlert(const QString& message, const QString& informativeText) override
        {
            alerts << message + u'|' + informativeText;
        }
    };

    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        AppPreferences::installSharedForTesting(makeMemoryPreferencesStore());
        AppPreferences::shared().defaults().setBool(QString::fromLatin1(preferenceKeys::effectsSeeded), true);
        QDir().mkpath(folder());
        writeFile(folder() + QStringLiteral("/sample.vmfx"), encodeEffectPackage(sampleEffect()));
        selection = std::make_unique<EffectSelection>(
            AppPreferences::shared(), folder(),
            std::make_shared<vidmira::testing::ScriptedEffectChecks>([this](const QString&) -> EffectCheckVerdict {
                if (validatorAnswer)
                    return {EffectCheckVerdict::Kind::compileFailure, *validatorAnswer};
                return {};
            }));
        selection->setEffectsEnabled(true);
        selection->setSelectedEffectID(QStringLiteral("sample"));
    }

    QString folder() const { return home.filePath(QStringLiteral("Effects")); }
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QTemporaryDir home;
    std::optional<QString> validatorAnswer;
    std::unique_ptr<EffectSelection> selection;
    std::shared_ptr<FakePanels> panels = std::make_shared<FakePanels>();
};

TEST_F(EffectsPaneSelectionTest, MovingASliderAfterAPresetFallsBackToCustom)
{
    choosePreset(*selection, QStringLiteral("Strong"));
    EffectsPaneView view = effectsPaneView(readEffectsPaneState(*selection));
    EXPECT_EQ(view.presetSelection, "Strong");
    EXPECT_EQ(view.parameterRows.at(0).valueText, "0.90");

    selection->setEffectValue(300, QStringLiteral("count"));
    view = effectsPaneView(readEffectsPaneState(*selection));
    EXPECT_EQ(view.presetSelection, QString()); // "Custom"
    EXPECT_EQ(view.parameterRows.at(0).valueText, "0.90");
    EXPECT_EQ(view.parameterRows.at(1).valueText, "300");

    choosePreset(*selection, QStringLiteral("Few"));
    choosePreset(*selection, QString());
    EXPECT_EQ(selection->selectedPresetName(), std::nullopt);
    EXPECT_EQ(AppPreferences::shared().selectedPresetName(), std::nullopt);
}

TEST_F(EffectsPaneSelectionTest, ImportOutcomes)
{
    VideoEffect incoming = sampleEffect(QStringLiteral("glow"), QStringLiteral("Glow"));
    const QString good = home.filePath(QStringLiteral("glow.vmfx"));
    writeFile(good, encodeEffectPackage(incoming));
    const QString junk = home.filePath(QStringLiteral("junk.json"));
    writeFile(junk, "[1, 2]");

    struct Case {
        const char* name;
        std::optional<QString> file;
        std::optional<QString> compileError;
        const char* alertPrefix; // nullptr: no alert
    };
    const Case cases[] = {
        {"cancelled", std::nullopt, std::nullopt, nullptr},
        {"missing file", home.filePath(QStringLiteral("nothing.vmfx")), std::nullopt,
         "Import failed|Could not read the file: "},
        {"not a package", junk, std::nullopt, "Import failed|Not a valid effect file: "},
        {"does not compile", good, QStringLiteral("0:2(5): error: x"),
         "Import failed|The effect did not compile:\n0:2(5): error: x"},
    };
    for (const Case& c : cases) {
        panels->alerts.clear();
        panels->importAnswer = c.file;
        validatorAnswer = c.compileError;
        vidmira::testing::finished(importEffect(*selection, panels));
        if (c.alertPrefix) {
            ASSERT_EQ(panels->alerts.size(), 1) << c.name;
            EXPECT_TRUE(panels->alerts[0].startsWith(QString::fromUtf8(c.alertPrefix))) << panels->alerts[0].toStdString();
        } else {
            EXPECT_TRUE(panels->alerts.isEmpty()) << c.name;
        }
        EXPECT_EQ(selection->selectedEffectID(), "sample") << c.name;
        EXPECT_FALSE(QFile::exists(folder() + QStringLiteral("/glow.vmfx"))) << c.name;
    }

    validatorAnswer.reset();
    selection->setEffectsEnabled(false);
    panels->alerts.clear();
    panels->importAnswer = good;
    vidmira::testing::finished(importEffect(*selection, panels));
    EXPECT_TRUE(panels->alerts.isEmpty());
    EXPECT_EQ(selection->selectedEffectID(), "glow");
    EXPECT_TRUE(selection->effectsEnabled());
    EXPECT_TRUE(QFile::exists(folder() + QStringLiteral("/glow.vmfx")));
}

TEST_F(EffectsPaneSelectionTest, ExportWritesThePackageWhole)
{
    const QString target = home.filePath(QStringLiteral("out.vmfx"));
    panels->exportAnswer = target;
    exportEffect(*selection, *panels);
    EXPECT_EQ(panels->proposedNames, QStringList{"Sample.vmfx"});
    EXPECT_TRUE(panels->alerts.isEmpty());
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), encodeEffectPackage(sampleEffect()));
}

TEST_F(EffectsPaneSelectionTest, ExportFailures)
{
    // Cancelled: nothing is written or shown.
    exportEffect(*selection, *panels);
    EXPECT_TRUE(panels->alerts.isEmpty());

    // A folder that does not exist.
    panels->exportAnswer = home.filePath(QStringLiteral("missing/out.vmfx"));
    exportEffect(*selection, *panels);
    ASSERT_EQ(panels->alerts.size(), 1);
    EXPECT_TRUE(panels->alerts[0].startsWith("Export failed|Could not export the effect: ")) << panels->alerts[0].toStdString();
    EXPECT_GT(panels->alerts[0].size(), QStringLiteral("Export failed|Could not export the effect: ").size());

    // The effect went away while the dialog was open.
    panels->alerts.clear();
    panels->exportAnswer = home.filePath(QStringLiteral("late.vmfx"));
    panels->whileExportDialogOpen = [this] { selection->setSelectedEffectID(QStringLiteral("none")); };
    exportEffect(*selection, *panels);
    EXPECT_EQ(panels->alerts, QStringList{"Export failed|No effect is selected."});
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("late.vmfx"))));

    // No effect: no dialog at all.
    panels->proposedNames.clear();
    exportEffect(*selection, *panels);
    EXPECT_TRUE(panels->proposedNames.isEmpty());
}

} // namespace
} // namespace vidmira::ui
