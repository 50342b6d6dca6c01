#pragma once

#include "ui/settings/EffectFilePanels.h"
#include "ui/settings/EffectsPaneModel.h"
#include "ui/settings/SettingsForm.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QPushButton;
class QSlider;

namespace vidmira {
struct SettingsContext;
}

namespace vidmira::ui {

// The Effects tab: the display effect, its preset and parameters, its compile error, and
// the import, export and folder of effect packages.
class EffectsPane : public SettingsForm {
    Q_OBJECT

public:
    explicit EffectsPane(SettingsContext& context, QWidget* parent = nullptr);
    ~EffectsPane() override;

    // Where the import and export ask for files and show their alerts (the desktop's
    // dialogs unless replaced).
    void setFilePanels(std::unique_ptr<EffectFilePanels> panels);

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct ParameterControls {
        QLabel* value = nullptr;
        QSlider* slider = nullptr;
        std::optional<EffectSlider> range;
    };

    void refresh() override;
    void refreshParameters(const std::vector<EffectParameterRow>& rows);

    SettingsContext& context_;
    std::shared_ptr<EffectFilePanels> panels_;

    QCheckBox* enabled_ = nullptr;
    QComboBox* effectPicker_ = nullptr;
    QLabel* description_ = nullptr;
    QFormLayout* preset_ = nullptr;
    QComboBox* presetPicker_ = nullptr;
    QFormLayout* parameters_ = nullptr;
    std::vector<ParameterControls> parameterControls_;
    std::vector<std::pair<QString, std::optional<EffectSlider>>> shownParameters_;
    QLabel* compileError_ = nullptr;
    QPushButton* export_ = nullptr;
};

} // namespace vidmira::ui
