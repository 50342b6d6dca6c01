#pragma once

#include "ui/settings/AudioPaneModel.h"
#include "ui/settings/SettingsForm.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace vidmira {
struct SettingsContext;
}

namespace vidmira::ui {

// The Audio tab: the input played through, playback, the hidden inputs, the rescan and
// the microphone permission.
class AudioPane : public SettingsForm {
    Q_OBJECT

public:
    explicit AudioPane(SettingsContext& context, QWidget* parent = nullptr);

    // What opens the desktop's microphone privacy settings; without one the button does
    // nothing (Linux grants microphone access without asking, so it is not shown).
    void setPrivacySettingsOpener(std::function<void()> open) { openPrivacySettings_ = std::move(open); }

private:
    void refresh() override;

    SettingsContext& context_;
    std::function<void()> openPrivacySettings_;

    QComboBox* input_ = nullptr;
    QCheckBox* play_ = nullptr;
    QCheckBox* showHidden_ = nullptr;
    QPushButton* refreshInputs_ = nullptr;
    QLabel* microphoneAccess_ = nullptr;
    QPushButton* privacySettings_ = nullptr;
};

} // namespace vidmira::ui
