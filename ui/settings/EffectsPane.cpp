#include "ui/settings/EffectsPane.h"

#include "capture/DeviceObj.h"
#include "ui/settings/QtEffectFilePanels.h"
#include "ui/settings/SettingsContext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace vidmira::ui {

namespace {

// What decides whether a parameter's controls can stay: everything but its value.
QString parameterIdentity(const EffectParameterRow& row) { return row.key + QChar(0x1f) + row.name; }

} // namespace

EffectsPane::EffectsPane(SettingsContext& context, QWidget* parent)
    : SettingsForm(parent)
    , context_(context)
    , panels_(std::make_shared<QtEffectFilePanels>(this))
{
    EffectSelection& effects = context.deviceObj.effects();

    QFormLayout* display = addSection(QStringLiteral("Display Effects"));
    display->addRow(enabled_ = new QCheckBox(QStringLiteral("Enable display effects")));
    display->addRow(QStringLiteral("Effect"), effectPicker_ = new QComboBox);
    effectPicker_->setObjectName(QStringLiteral("Effect"));
    keepWheelForScrolling(effectPicker_);
    display->addRow(description_ = makeCaptionNote());
    QLabel* displayOnly = makeCaptionNote();
    displayOnly->setText(effectsPaneView({}).displayOnlyNote);
    display->addRow(displayOnly);
    connect(enabled_, &QCheckBox::toggled, this, [&effects](bool on) { effects.setEffectsEnabled(on); });
    connect(effectPicker_, &QComboBox::activated, this,
            [this, &effects](int index) { effects.setSelectedEffectID(pickerTag(effectPicker_, index)); });

    preset_ = addSection(QStringLiteral("Preset"));
    preset_->addRow(QStringLiteral("Preset"), presetPicker_ = new QComboBox);
    presetPicker_->setObjectName(QStringLiteral("Preset"));
    keepWheelForScrolling(presetPicker_);
    connect(presetPicker_, &QComboBox::activated, this,
            [this, &effects](int index) { choosePreset(effects, pickerTag(presetPicker_, index)); });

    parameters_ = addSection(QStringLiteral("Parameters"));

    QFormLayout* library = addSection(QStringLiteral("Effect Library"));
    compileError_ = new QLabel;
    compileError_->setWordWrap(true);
    compileError_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    compileError_->setStyleSheet(QStringLiteral("color: red;"));
    QFont small = compileError_->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    compileError_->setFont(small);
    library->addRow(compileError_);
    auto* buttons = new QWidget;
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    auto* importButton = new QPushButton(QStringLiteral("Import Effect\u2026"));
    export_ = new QPushButton(QStringLiteral("Export Current\u2026"));
    auto* reveal = new QPushButton(QStringLiteral("Reveal Effects Folder"));
    row->addWidget(importButton);
    row->addWidget(export_);
    row->addStretch(1);
    row->addWidget(reveal);
    library->addRow(buttons);
    QLabel* libraryNote = makeCaptionNote();
    libraryNote->setText(effectsPaneView({}).libraryNote);
    library->addRow(libraryNote);
    connect(importButton, &QPushButton::clicked, this, [this, &effects] {
        // Runs on by itself while its check is under way.
        auto importing = importEffect(effects, panels_);
        (void)importing;
    });
    connect(export_, &QPushButton::clicked, this, [this, &effects] { exportEffect(effects, *panels_); });
    connect(reveal, &QPushButton::clicked, this, [&effects] { effects.revealEffectsFolder(); });

    refreshOn(&effects, &EffectSelection::effectsEnabledChanged);
    refreshOn(&effects, &EffectSelection::selectedEffectIDChanged);
    refreshOn(&effects, &EffectSelection::selectedPresetNameChanged);
    refreshOn(&effects, &EffectSelection::effectValuesChanged);
    refreshOn(&effects, &EffectSelection::currentEffectCompileErrorChanged);
    // A new catalogue (after an import) builds the parameter rows anew.
    connect(&effects, &EffectSelection::effectCatalogTokenChanged, this, [this] {
        shownParameters_.clear();
        scheduleRefresh();
    });
    refresh();
}

EffectsPane::~EffectsPane() = default;

void EffectsPane::setFilePanels(std::unique_ptr<EffectFilePanels> panels) { panels_ = std::move(panels); }

void EffectsPane::showEvent(QShowEvent* event)
{
    // The renderer finds compile errors as it draws, without telling anyone.
    refresh();
    SettingsForm::showEvent(event);
}

void EffectsPane::refresh()
{
    const EffectsPaneView view = effectsPaneView(readEffectsPaneState(context_.deviceObj.effects()));

    syncToggle(enabled_, view.effectsEnabled);
    syncPicker(effectPicker_, view.effectItems, view.effectSelection);
    effectPicker_->setEnabled(view.effectPickerEnabled);
    showNote(description_, view.descriptionNote);

    setSectionVisible(preset_, view.presetSectionVisible);
    syncPicker(presetPicker_, view.presetItems, view.presetSelection);

    setSectionVisible(parameters_, view.parametersSectionVisible);
    refreshParameters(view.parameterRows);

    showNote(compileError_, view.compileError);
    export_->setEnabled(view.exportEnabled);
}

void EffectsPane::refreshParameters(const std::vector<EffectParameterRow>& rows)
{
    std::vector<std::pair<QString, std::optional<EffectSlider>>> shape;
    for (const EffectParameterRow& row : rows)
        shape.emplace_back(parameterIdentity(row), row.slider);
    if (shape != shownParameters_) {
        shownParameters_ = shape;
        parameterControls_.clear();
        while (parameters_->rowCount() > 0)
            parameters_->removeRow(0);
        for (const EffectParameterRow& row : rows) {
            auto* cell = new QWidget;
            auto* column = new QVBoxLayout(cell);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(2);
            auto* top = new QHBoxLayout;
            top->addWidget(new QLabel(row.name));
            top->addStretch(1);
            auto* value = new QLabel;
            value->setForegroundRole(QPalette::PlaceholderText);
            value->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
            top->addWidget(value);
            column->addLayout(top);
            QSlider* slider = nullptr;
            if (row.slider) {
                slider = new QSlider(Qt::Horizontal);
                slider->setObjectName(QStringLiteral("parameter:") + row.key);
                slider->setRange(0, row.slider->positions);
                slider->setEnabled(row.slider->positions > 0);
                keepWheelForScrolling(slider);
                column->addWidget(slider);
                connect(slider, &QSlider::valueChanged, this,
                        [&effects = context_.deviceObj.effects(), range = *row.slider, key = row.key](int position) {
                            effects.setEffectValue(sliderValue(range, position), key);
                        });
            }
            parameters_->addRow(cell);
            parameterControls_.push_back({value, slider, row.slider});
        }
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ParameterControls& controls = parameterControls_[i];
        controls.value->setText(rows[i].valueText);
        if (controls.slider) {
            const QSignalBlocker blocker(controls.slider);
            controls.slider->setValue(sliderPosition(*controls.range, rows[i].value));
        }
    }
}

} // namespace vidmira::ui
