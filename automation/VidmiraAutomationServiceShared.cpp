// The application's instance, over the application's own capture and dongle controllers.
// Kept apart so that tests that make the service over fakes need not link the machine's
// capture or Bluetooth.
#include "automation/VidmiraAutomationService.h"

#include "automation/DeviceObjCaptureEngine.h"
#include "automation/MirakeyDongleControl.h"
#include "capture/DeviceObj.h"
#include "dongle/MirakeyController.h"

#include <stdexcept>

namespace vidmira {

VidmiraAutomationService& VidmiraAutomationService::shared()
{
    auto& instance = sharedSlot();
    if (!instance)
        throw std::logic_error("The automation service was used before the application installed it.");
    return *instance;
}

void VidmiraAutomationService::installApplicationShared(AppPreferences& preferences)
{
    auto& instance = sharedSlot();
    if (!instance)
        instance = std::make_unique<VidmiraAutomationService>(
            std::make_shared<DeviceObjCaptureEngine>(DeviceObj::shared()),
            std::make_shared<MirakeyDongleControl>(MirakeyController::shared()), preferences);
}

} // namespace vidmira
