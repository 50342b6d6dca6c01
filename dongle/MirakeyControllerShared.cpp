// The application's instance, on the machine's own Bluetooth. Kept apart so that programs
// that make their controller on another central need not link BlueZ.
#include "dongle/MirakeyController.h"

#include <stdexcept>

namespace vidmira {

MirakeyController& MirakeyController::shared()
{
    MirakeyController* instance = sharedSlot();
    if (!instance)
        throw std::logic_error("The Mirakey controller was used before the application installed it.");
    return *instance;
}

void MirakeyController::installApplicationShared(AppPreferences& preferences)
{
    auto& instance = sharedSlot();
    if (!instance)
        instance = new MirakeyController(platform::makeSystemBluetoothCentral(), platform::makeSystemWakeSource(),
                                         preferences);
}

} // namespace vidmira
