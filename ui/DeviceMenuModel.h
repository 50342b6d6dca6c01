#pragma once

#include "capture/CaptureDeviceFormat.h"
#include "capture/CaptureDeviceLists.h"
#include "dongle/MirakeyDevice.h"
#include "platform/video/CaptureDevice.h"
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
};

// What the menu's items ask of the capture and dongle controllers.
class DeviceMenuActions {
public:
    virtual ~DeviceMenuActions() = default;
    virtual void connectDongle(const QUuid& id) = 0;
    virtual void disconnectDongle() = 0;
    virtual void selectPreferredVideoMode(const platform::CaptureDevicePtr& device) = 0;
    virtual void selectMode(const platform::CaptureDevicePtr& device, const CaptureDeviceFormat& mode) = 0;
};

// Sorted by display name as a file browser orders names; equal names keep their order.
MirakeyDeviceList sortedMirakeys(const DeviceMenuState& state);
QString dongleMenuTitle(const DeviceMenuState& state, const MirakeyDevice& dongle);
// The video header line; absent without an active device.
std::optional<MenuItem> activeDeviceHeader(const DeviceMenuState& state);
// Whether the given mode is the one in use on the device.
bool isActiveMode(const DeviceMenuState& state, const platform::CaptureDevicePtr& device,
                  const CaptureDeviceFormat& mode);

// The items of the Input Devices menu, top to bottom. The actions must outlive the items.
MenuItems deviceMenuItems(const DeviceMenuState& state, DeviceMenuActions& actions);

} // namespace vidmira::ui
