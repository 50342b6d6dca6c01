// The application's instance, over the application's own capture controller. Kept apart
// so that tests that make the service over fakes need not link the machine's capture.
#include "automation/VidmiraAutomationService.h"

#include "app/AppPreferences.h"
#include "automation/DeviceObjCaptureEngine.h"
#include "capture/DeviceObj.h"

namespace vidmira {

VidmiraAutomationService& VidmiraAutomationService::shared()
{
    auto& instance = sharedSlot();
    if (!instance)
        instance = std::make_unique<VidmiraAutomationService>(
            std::make_shared<DeviceObjCaptureEngine>(DeviceObj::shared()), std::make_shared<AbsentDongleControl>(),
            AppPreferences::shared());
    return *instance;
}

} // namespace vidmira
