#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace vidmira {

class AppPreferences;
class AutomationWatcher;
class DeviceObj;
class FirmwareFlasher;
class MirakeyController;

// What every settings pane reads and drives: the shared controllers, the firmware flasher
// the window owns for its whole life, the firmware volume chosen in the Mirakey pane, and
// what became of the desktop actions.
struct SettingsContext {
    DeviceObj& deviceObj;
    MirakeyController& mirakey;
    AppPreferences& preferences;
    AutomationWatcher* watcher = nullptr;
    FirmwareFlasher& firmwareFlasher;
    std::optional<QString> selectedFirmwareVolumeID;
    // Whether the desktop actions went onto the session bus at launch; none: they did not.
    std::function<bool()> desktopActionsOffered;
};

} // namespace vidmira
