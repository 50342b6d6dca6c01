#include "ui/settings/AudioPane.h"

#include "capture/DeviceObj.h"
#include "ui/settings/SettingsContext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

namespace vidmira::ui {

AudioPane::AudioPane(SettingsContext& context, QWidget* parent)
    : SettingsForm(parent)
    , context_(context)
{
    DeviceObj& deviceObj = context.deviceObj;

    QFormLayout* playback = addSection(QStringLiteral("Playback"));
    playback->addRow(QStringLiteral("Input"), input_ = new QComboBox);
    input_->setObjectName(QStringLiteral("Input"));
    keepWheelForScrolling(input_);
    playback->addRow(play_ = new QCheckBox(QStringLiteral("Play capture-device audio")));
    playback->addRow(showHidden_ = new QCheckBox(QStringLiteral("Show microphones and mono inputs")));
    playback->addRow(refreshInputs_ = new QPushButton(QStringLiteral("Refresh Audio Inputs")));
    connect(input_, &QComboBox::activated, this,
            [this, &deviceObj](int index) { chooseAudioInput(deviceObj, pickerTag(input_, index)); });
    connect(play_, &QCheckBox::toggled, this, [&deviceObj](bool on) { deviceObj.setIsAudioEnabled(on); });
    connect(showHidden_, &QCheckBox::toggled, this, [&deviceObj](bool on) { deviceObj.setShowHiddenAudioDevices(on); });
    connect(refreshInputs_, &QPushButton::clicked, this, [&deviceObj] { deviceObj.refreshAudioInputDevices(); });

    QFormLayout* privacy = addSection(QStringLiteral("Privacy"));
    microphoneAccess_ = new QLabel;
    microphoneAccess_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    privacy->addRow(QStringLiteral("Microphone access"), microphoneAccess_);
    privacy->addRow(privacySettings_ = new QPushButton(QStringLiteral("Open Microphone Privacy Settings")));
    QLabel* note = makeCaptionNote();
    note->setText(audioPaneView({}).note);
    privacy->addRow(note);
    connect(privacySettings_, &QPushButton::clicked, this, [this] {
        if (openPrivacySettings_)
            openPrivacySettings_();
    });

    for (auto signal : {&DeviceObj::audioInputDevicesChanged, &DeviceObj::selectedAudioInputChanged,
                        &DeviceObj::isAudioEnabledChanged, &DeviceObj::showHiddenAudioDevicesChanged,
                        &DeviceObj::isRecordingChanged})
        refreshOn(&deviceObj, signal);
    refresh();
}

void AudioPane::refresh()
{
    const AudioPaneView view = audioPaneView(readAudioPaneState(context_.deviceObj));
    syncPicker(input_, view.inputItems, view.inputSelection);
    input_->setEnabled(view.inputPickerEnabled);
    syncToggle(play_, view.playAudio, view.playAudioEnabled);
    syncToggle(showHidden_, view.showHiddenAudioDevices);
    refreshInputs_->setEnabled(view.refreshEnabled);
    microphoneAccess_->setText(view.microphoneAccess);
    privacySettings_->setVisible(view.privacySettingsVisible);
}

} // namespace vidmira::ui
