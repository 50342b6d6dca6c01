#pragma once

#include "sound/AudioInputDevice.h"
#include "platform/video/CaptureSystem.h"
#include "ui/settings/PickerItem.h"

#include <optional>

namespace vidmira {
class DeviceObj;
}

namespace vidmira::ui {

// The published state the Audio pane is a function of.
struct AudioPaneState {
    AudioInputDeviceList audioInputDevices;
    OptionalAudioInputDevice selectedAudioInput;
    bool isAudioEnabled = false;
    bool showHiddenAudioDevices = false;
    bool isRecording = false;
    std::optional<platform::CaptureAuthorization> hasAudioPermission;
};

// What the Audio pane shows.
struct AudioPaneView {
    // "Playback"
    PickerItems inputItems;
    std::optional<QString> inputSelection;
    bool inputPickerEnabled = false;
    bool playAudio = false;
    bool playAudioEnabled = false;
    bool showHiddenAudioDevices = false;
    bool refreshEnabled = false;
    // "Privacy"
    QString microphoneAccess;
    bool privacySettingsVisible = false;
    QString note;
};

AudioPaneState readAudioPaneState(const DeviceObj& deviceObj);

// The text that names an input in the picker: its persistent name, else
// "coreaudio:<index>".
QString audioInputTag(const AudioInputDevice& input);

// Microphones and mono inputs only when asked for, and always the one in use.
AudioInputDeviceList visibleAudioInputs(const AudioPaneState& state);

AudioPaneView audioPaneView(const AudioPaneState& state);

// The picker's choice: the visible input with that tag, or none; choosing none also turns
// playback off. Choosing an input never turns playback on.
void chooseAudioInput(DeviceObj& deviceObj, const QString& tag);

} // namespace vidmira::ui
