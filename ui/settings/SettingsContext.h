#pragma once

#include <QString>

#include <optional>

namespace vidmira {

class AppPreferences;
class AutomationWatcher;
class DeviceObj;
class FirmwareFlasher;
class MirakeyController;

// What every settings pane reads and drives: the shared controllers, the firmware flasher
// the window owns for its whole life, and the firmware volume chosen in the Mirakey pane.
struct SettingsContext {
    DeviceObj& deviceObj;
    MirakeyController& mirakey;
    AppPreferences& preferences;
    AutomationWatcher* watcher = nullptr;
    FirmwareFlasher& firmwareFlasher;
    std::optional<QString> selectedFirmwareVolumeID;
};

} // namespace vidmira
