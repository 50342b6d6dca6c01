#pragma once

#include "sound/AudioInputDevice.h"
#include "capture/CaptureDeviceFormat.h"
#include "capture/CaptureDeviceLists.h"
#include "dongle/MirakeyDevice.h"
#include "platform/video/CaptureDevice.h"
#include "platform/video/CaptureSystem.h"
#include "ui/MenuItem.h"

#include <QUuid>

#include <functional>
#include <optional>

namespace vidmira::ui {

// What the Input Devices menu shows of one capture device, read from the capture controller.
struct DeviceMenuDevice {
    platform::CaptureDevicePtr device;
    std::optional<CaptureDeviceFormat> best;
    CaptureModeList selections;
    std::optional<CaptureDeviceFormat> saved;
};

// The published state the Input Devices menu is a function of.
struct DeviceMenuState {
    MirakeyDeviceList dongles;
    // The display name of a dongle: its friendly name, else its advertised name.
    std::function<QString(const MirakeyDevice&)> displayName;
    bool mirakeyActive = false;
    std::optional<QUuid> selectedDongleID;

    std::vector<DeviceMenuDevice> devices;
    platform::CaptureDevicePtr activeDevice;
    platform::CaptureFormatPtr activeFormat;
    double activeFrameRate = 0;
    bool alwaysUseBestVideoMode = true;
    bool showDetailedVideoFormats = false;
    bool isRecording = false;

    // The microphone authorisation last read; absent before the first read.
    std::optional<platform::CaptureAuthorization> audioPermission;
    AudioInputDeviceList audioInputs;
    OptionalAudioInputDevice selectedAudioInput;
    bool showHiddenAudioDevices = false;
    bool isAudioEnabled = false;
};

// What the menu's items ask of the capture and dongle controllers.
class DeviceMenuActions {
public:
    virtual ~DeviceMenuActions() = default;
    virtual void connectDongle(const QUuid& id) = 0;
    virtual void disconnectDongle() = 0;
    virtual void selectPreferredVideoMode(const platform::CaptureDevicePtr& device) = 0;
    virtual void selectMode(const platform::CaptureDevicePtr& device, const CaptureDeviceFormat& mode) = 0;
    // Makes the input the selected one, with its log line.
    virtual void selectAudioInput(const AudioInputDevice& input) = 0;
    virtual void enableAudio() = 0;
    // A hidden input chosen from its button: the log line now, the selection and audio
    // switched on one main-queue turn later.
    virtual void selectAudioInputOnNextTurn(const AudioInputDevice& input) = 0;
    virtual void toggleAudioMute() = 0;
    virtual void openMicrophonePrivacySettings() = 0;
};

// Sorted by display name as a file browser orders names; equal names keep their order.
MirakeyDeviceList sortedMirakeys(const DeviceMenuState& state);
QString dongleMenuTitle(const DeviceMenuState& state, const MirakeyDevice& dongle);
// The video header line; absent without an active device.
std::optional<MenuItem> activeDeviceHeader(const DeviceMenuState& state);
// Whether the given mode is the one in use on the device.
bool isActiveMode(const DeviceMenuState& state, const platform::CaptureDevicePtr& device,
                  const CaptureDeviceFormat& mode);

// The audio section: the permission button, or the header, the inputs and the switch.
MenuItems audioMenuItems(const DeviceMenuState& state, DeviceMenuActions& actions);

// The items of the Input Devices menu, top to bottom. The actions must outlive the items.
MenuItems deviceMenuItems(const DeviceMenuState& state, DeviceMenuActions& actions);

} // namespace vidmira::ui
