#include "ui/DeviceMenu.h"

#include "foundation/AppPreferences.h"
#include "foundation/Console.h"
#include "foundation/CaptureEngineError.h"
#include "capture/DeviceObj.h"
#include "dongle/MirakeyController.h"
#include "platform/dispatch/MainThread.h"
#include "platform/text/NumberText.h"
#include "ui/QtMenuRenderer.h"

#include <QMenu>
#include <QPointer>

namespace vidmira::ui {

DeviceMenuState readDeviceMenuState(const DeviceObj& deviceObj, const MirakeyController& mirakey,
                                    const AppPreferences& preferences)
{
    DeviceMenuState state;
    state.dongles = mirakey.dongles();
    state.displayName = [&preferences](const MirakeyDevice& dongle) {
        return preferences.mirakeyFriendlyName(dongle.id).value_or(dongle.name);
    };
    state.mirakeyActive = mirakey.isActive();
    state.selectedDongleID = mirakey.selectedDongleID();
    for (const platform::CaptureDevicePtr& device : deviceObj.devices()) {
        state.devices.push_back({.device = device,
                                 .best = deviceObj.bestVideoSelection(device),
                                 .selections = deviceObj.inputMenuSelections(device),
                                 .saved = deviceObj.savedPreferredSelection(device)});
    }
    state.activeDevice = deviceObj.activeDevice();
    state.activeFormat = deviceObj.activeFormat();
    state.activeFrameRate = deviceObj.activeFrameRate();
    state.alwaysUseBestVideoMode = deviceObj.alwaysUseBestVideoMode();
    state.showDetailedVideoFormats = deviceObj.showDetailedVideoFormats();
    state.isRecording = deviceObj.isRecording();
    state.audioPermission = deviceObj.hasAudioPermission();
    state.audioInputs = deviceObj.audioInputDevices();
    state.selectedAudioInput = deviceObj.selectedAudioInput();
    state.showHiddenAudioDevices = deviceObj.showHiddenAudioDevices();
    state.isAudioEnabled = deviceObj.isAudioEnabled();
    return state;
}

DeviceMenu::DeviceMenu(QMenu& menu, DeviceObj& deviceObj, MirakeyController& mirakey, AppPreferences& preferences)
    : QObject(&menu)
    , menu_(menu)
    , deviceObj_(deviceObj)
    , mirakey_(mirakey)
    , preferences_(preferences)
{
    const auto queue = [this] { rebuild_.request(); };
    for (auto signal : {&DeviceObj::devicesChanged, &DeviceObj::devicesDictionaryChanged, &DeviceObj::activeDeviceChanged,
                        &DeviceObj::activeFormatChanged, &DeviceObj::activeFrameRateChanged,
                        &DeviceObj::showAllVideoFrameRatesChanged, &DeviceObj::alwaysUseBestVideoModeChanged,
                        &DeviceObj::showDetailedVideoFormatsChanged, &DeviceObj::isRecordingChanged,
                        &DeviceObj::audioInputDevicesChanged, &DeviceObj::selectedAudioInputChanged,
                        &DeviceObj::showHiddenAudioDevicesChanged, &DeviceObj::isAudioEnabledChanged})
        connect(&deviceObj_, signal, this, queue);
    for (auto signal : {&MirakeyController::isActiveChanged, &MirakeyController::donglesChanged,
                        &MirakeyController::selectedDongleIDChanged})
        connect(&mirakey_, signal, this, queue);
    connect(&preferences_, &AppPreferences::mirakeyFriendlyNamesChanged, this, queue);
    // Published changes the signals above do not cover (a saved mode, the microphone
    // permission) show on opening.
    connect(&menu_, &QMenu::aboutToShow, this, &DeviceMenu::rebuild);
    rebuild();
}

void DeviceMenu::rebuild()
{
    renderMenu(menu_, deviceMenuItems(readDeviceMenuState(deviceObj_, mirakey_, preferences_), *this));
}

void DeviceMenu::connectDongle(const QUuid& id)
{
    mirakey_.connectTo(id);
}

void DeviceMenu::disconnectDongle()
{
    mirakey_.disconnect();
}

void DeviceMenu::selectPreferredVideoMode(const platform::CaptureDevicePtr& device)
{
    try {
        deviceObj_.selectPreferredVideoMode(device);
    } catch (const CaptureEngineError& error) {
        Console::log(QStringLiteral("Error selecting best mode for ") + QString::fromStdString(device->localizedName()) +
                     QStringLiteral(": ") + error.localizedDescription());
    }
}

void DeviceMenu::selectMode(const platform::CaptureDevicePtr& device, const CaptureDeviceFormat& mode)
{
    Console::log(QStringLiteral("Switching to device: ") + QString::fromStdString(device->localizedName()));
    Console::log(QStringLiteral("Setting format: %1x%2 @ %3fps")
                     .arg(mode.format->width())
                     .arg(mode.format->height())
                     .arg(platform::shortestQ(mode.frameRate)));
    try {
        deviceObj_.setActiveDevice(device, mode.format, mode.frameRate, true);
    } catch (const CaptureEngineError& error) {
        Console::log(QStringLiteral("Error selecting device or format: ") + error.localizedDescription());
    }
}


namespace {

QString selectedAudioLine(const AudioInputDevice& input)
{
    return QStringLiteral("🔘 CommandMenu selected audio device: ") + input.name + QStringLiteral(" [") +
           QString::number(input.id) + QStringLiteral("]");
}

} // namespace

void DeviceMenu::selectAudioInput(const AudioInputDevice& input)
{
    Console::log(selectedAudioLine(input));
    deviceObj_.setSelectedAudioInput(input);
}

void DeviceMenu::enableAudio()
{
    deviceObj_.setIsAudioEnabled(true);
}

void DeviceMenu::selectAudioInputOnNextTurn(const AudioInputDevice& input)
{
    Console::log(selectedAudioLine(input));
    QPointer<DeviceObj> deviceObj(&deviceObj_);
    platform::postToMain([deviceObj, input] {
        if (!deviceObj)
            return;
        deviceObj->setSelectedAudioInput(input);
        deviceObj->setIsAudioEnabled(true);
    });
}

void DeviceMenu::toggleAudioMute()
{
    deviceObj_.toggleAudioMute();
}

void DeviceMenu::openMicrophonePrivacySettings()
{
    // The desktop has no common page for microphone access (the sound server grants it to
    // every program of the session), so there is no location to open.
}

} // namespace vidmira::ui
