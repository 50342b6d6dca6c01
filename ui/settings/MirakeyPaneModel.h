#pragma once

#include "dongle/FirmwareFlasher.h"
#include "dongle/MirakeyDevice.h"
#include "ui/settings/PaneModelTypes.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace vidmira::ui {

// The published state the Mirakey pane is a function of: the dongle controller's list and
// flags, the user's friendly names, the firmware flasher's drives and status, and the drive
// chosen in the firmware picker.
struct MirakeyPaneState {
    MirakeyDeviceList dongles;
    // The stored friendly name of a dongle; none when it has none.
    std::function<std::optional<QString>(const QUuid&)> friendlyName;
    bool isActive = false;
    bool isReady = false;
    std::optional<QUuid> selectedDongleID;

    std::vector<FirmwareVolume> volumes;
    QString flasherStatus;
    bool flasherStatusIsError = false;
    bool isFlashing = false;
    std::optional<QString> selectedFirmwareVolumeID;
};

// One row of the "Friendly Names" section.
struct FriendlyNameRow {
    QUuid id;
    QString name; // the stored friendly name, or empty
    bool showsClear = false;
    QString advertisedAs;

    friend bool operator==(const FriendlyNameRow&, const FriendlyNameRow&) = default;
};

// Everything the pane shows, section by section, top to bottom.
struct MirakeyPaneModel {
    // "Connection"
    QString status;
    bool showsScanningNote = false; // in place of the picker while no dongle is known
    std::vector<PickerItem> devicePicker; // "Disconnected" first; empty: no picker
    QString deviceSelection;

    // "Friendly Names"
    bool showsDiscoveryHint = false; // in place of the rows while no dongle is known
    std::vector<FriendlyNameRow> nameRows;

    // "Remote Input"
    bool releaseEnabled = false;

    // "Firmware"
    bool showsNoPicoNote = false; // in place of the picker and "Flash"
    std::vector<PickerItem> firmwarePicker;
    std::optional<QString> firmwareSelection;
    bool flashEnabled = false;
    bool showsFlashSpinner = false;
    std::optional<CaptionNote> flasherStatus;
};

namespace mirakeyPaneText {
inline constexpr const char* connectionSection = "Connection";
inline constexpr const char* statusLabel = "Status";
inline constexpr const char* scanning = "Scanning for Mirakey devices…";
inline constexpr const char* deviceLabel = "Device";
inline constexpr const char* disconnectedItem = "Disconnected";
inline constexpr const char* friendlyNamesSection = "Friendly Names";
inline constexpr const char* discoveryHint = "Discovered Mirakeys appear here after Bluetooth scanning finds them.";
inline constexpr const char* nameLabel = "Name";
inline constexpr const char* nameFieldTitle = "Friendly name";
inline constexpr const char* namePlaceholder = "Type a friendly name";
inline constexpr const char* clearButton = "Clear";
inline constexpr const char* advertisedPrefix = "Advertised as ";
inline constexpr const char* friendlyNamesNote =
    "Friendly names are used in the Input Devices menu, automation status, and Mirakey controls on this computer.";
inline constexpr const char* remoteInputSection = "Remote Input";
inline constexpr const char* remoteInputNote =
    "When connected, the display window forwards keyboard, pointer, scroll, and supported media-key input to the "
    "target as USB HID through the dongle.";
inline constexpr const char* releaseButton = "Release All Keys and Buttons";
inline constexpr const char* firmwareSection = "Firmware";
inline constexpr const char* firmwareNote =
    "Unplug the dongle from the target computer. Hold down the BOOTSEL button, and while holding it plug it into this "
    "computer, then let go once connected. It will appear below as a drive ready to flash.";
inline constexpr const char* noPico = "No Pico in flashing mode detected yet.";
inline constexpr const char* flashButton = "Flash";
inline constexpr const char* afterFlashNote =
    "After flashing, the drive disconnects and reboots into dongle mode automatically.";
} // namespace mirakeyPaneText

// What the pane's controls ask of the dongle controller, the settings and the flasher.
class MirakeyPaneActions {
public:
    virtual ~MirakeyPaneActions() = default;
    virtual void connectTo(const QUuid& id) = 0;
    virtual void disconnect() = 0;
    virtual void releaseAllInputs() = 0;
    virtual void setFriendlyName(const QString& name, const QUuid& id) = 0;
    virtual void flash(const FirmwareVolume& volume) = 0;
};

// "Connected" while ready, "Connecting" while active but not ready, else "Disconnected".
QString dongleStatus(bool isReady, bool isActive);

// By friendly name, else advertised name, as a file browser orders names; equal names keep
// the controller's order.
MirakeyDeviceList sortedMirakeys(const MirakeyPaneState& state);

// The first listed drive with the chosen id.
std::optional<FirmwareVolume> selectedFirmwareVolume(const MirakeyPaneState& state);

// A choice that is no longer listed is dropped; without a choice the first drive is taken.
std::optional<QString> reconciledFirmwareVolumeSelection(const std::optional<QString>& selection,
                                                         const std::vector<FirmwareVolume>& volumes);

MirakeyPaneModel mirakeyPaneModel(const MirakeyPaneState& state);

// The device picker's choice: a dongle's UUID text connects to it; anything else (the
// "Disconnected" item's empty tag) disconnects.
void chooseDongle(const QString& tag, MirakeyPaneActions& actions);

// "Flash": the chosen drive, when one is chosen and still listed.
void flashSelectedVolume(const MirakeyPaneState& state, MirakeyPaneActions& actions);

} // namespace vidmira::ui
