#include "ui/settings/AudioPaneModel.h"

#include "capture/DeviceObj.h"

namespace vidmira::ui {

namespace {

QString microphoneAccessText(const std::optional<platform::CaptureAuthorization>& permission)
{
    if (!permission)
        return QStringLiteral("Not requested");
    switch (*permission) {
    case platform::CaptureAuthorization::notDetermined:
        return QStringLiteral("Not requested");
    case platform::CaptureAuthorization::restricted:
        return QStringLiteral("Restricted");
    case platform::CaptureAuthorization::denied:
        return QStringLiteral("Denied");
    case platform::CaptureAuthorization::authorized:
        return QStringLiteral("Allowed");
    }
    return QStringLiteral("Unknown");
}

} // namespace

AudioPaneState readAudioPaneState(const DeviceObj& deviceObj)
{
    return {deviceObj.audioInputDevices(), deviceObj.selectedAudioInput(), deviceObj.isAudioEnabled(),
            deviceObj.showHiddenAudioDevices(), deviceObj.isRecording(), deviceObj.hasAudioPermission()};
}

QString audioInputTag(const AudioInputDevice& input)
{
    return input.uid ? *input.uid : QStringLiteral("coreaudio:") + QString::number(input.id);
}

AudioInputDeviceList visibleAudioInputs(const AudioPaneState& state)
{
    AudioInputDeviceList visible;
    for (const AudioInputDevice& input : state.audioInputDevices)
        if (state.showHiddenAudioDevices || !input.ismic || input == state.selectedAudioInput)
            visible.push_back(input);
    return visible;
}

AudioPaneView audioPaneView(const AudioPaneState& state)
{
    AudioPaneView view;
    view.inputItems.push_back({QString(), QStringLiteral("None")});
    for (const AudioInputDevice& input : visibleAudioInputs(state))
        view.inputItems.push_back({audioInputTag(input), input.name});
    view.inputSelection =
        shownSelection(view.inputItems, state.selectedAudioInput ? audioInputTag(*state.selectedAudioInput) : QString());
    view.inputPickerEnabled = !state.isRecording;
    view.playAudio = state.isAudioEnabled;
    view.playAudioEnabled = state.selectedAudioInput.has_value() && !state.isRecording;
    view.showHiddenAudioDevices = state.showHiddenAudioDevices;
    view.refreshEnabled = !state.isRecording;
    view.microphoneAccess = microphoneAccessText(state.hasAudioPermission);
    view.privacySettingsVisible = state.hasAudioPermission == platform::CaptureAuthorization::restricted
        || state.hasAudioPermission == platform::CaptureAuthorization::denied;
    view.note = QStringLiteral(
        "Vidmira previews audio from the selected capture device without changing the system input device.");
    return view;
}

void chooseAudioInput(DeviceObj& deviceObj, const QString& tag)
{
    OptionalAudioInputDevice chosen;
    for (const AudioInputDevice& input : visibleAudioInputs(readAudioPaneState(deviceObj)))
        if (audioInputTag(input) == tag) {
            chosen = input;
            break;
        }
    deviceObj.setSelectedAudioInput(chosen);
    if (tag.isEmpty())
        deviceObj.setIsAudioEnabled(false);
}

} // namespace vidmira::ui
