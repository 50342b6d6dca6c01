#pragma once

#include "ui/settings/CapturePaneModel.h"
#include "ui/settings/SettingsForm.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vidmira {
struct SettingsContext;
}

namespace vidmira::ui {

// The Capture tab: the active input, the device and mode, the saved preferred modes, the
// colour mode and the rendering switches.
class CapturePane : public SettingsForm {
    Q_OBJECT

public:
    explicit CapturePane(SettingsContext& context, QWidget* parent = nullptr);

private:
    void refresh() override;
    void refreshSavedModes(const std::vector<SavedModeRow>& rows);

    SettingsContext& context_;

    QLabel* device_ = nullptr;
    QLabel* selectedMode_ = nullptr;
    QLabel* actualSignal_ = nullptr;
    QLabel* mismatchNote_ = nullptr;
    QPushButton* refreshDevices_ = nullptr;
    QFormLayout* activeInput_ = nullptr;

    QCheckBox* alwaysUseBest_ = nullptr;
    QLabel* bestModeNote_ = nullptr;
    QComboBox* modePicker_ = nullptr;
    QCheckBox* showAllRates_ = nullptr;
    QLabel* rateMenuNote_ = nullptr;

    QLabel* noSavedModes_ = nullptr;
    QVBoxLayout* savedModeRows_ = nullptr;
    std::vector<SavedModeRow> shownSavedModes_;
    QPushButton* clearAll_ = nullptr;

    QComboBox* colorPicker_ = nullptr;
    QLabel* effectiveMode_ = nullptr;
    QLabel* signalMetadata_ = nullptr;
    QLabel* deliveredPixels_ = nullptr;
    QLabel* hdrNote_ = nullptr;
    QLabel* noMetadataNote_ = nullptr;
    QFormLayout* color_ = nullptr;

    QCheckBox* enhancedUpscaling_ = nullptr;
    QComboBox* sharpening_ = nullptr;
    QCheckBox* metricsOverlay_ = nullptr;
    QCheckBox* debugLogOverlay_ = nullptr;
};

} // namespace vidmira::ui
