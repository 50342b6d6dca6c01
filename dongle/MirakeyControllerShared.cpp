// The application's instance, on the machine's own Bluetooth. Kept apart so that programs
// that make their controller on another central need not link BlueZ.
#include "dongle/MirakeyController.h"

namespace vidmira {

MirakeyController& MirakeyController::shared()
{
    auto& instance = sharedSlot();
    if (!instance)
        instance = new MirakeyController(platform::makeSystemBluetoothCentral(), platform::makeSystemWakeSource());
    return *instance;
}

} // namespace vidmira
