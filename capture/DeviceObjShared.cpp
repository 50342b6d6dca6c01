// The application's instance, on the machine's own capture devices. Kept apart so that
// programs that make their controller on another capture system need not link the
// machine's one.
#include "capture/DeviceObj.h"

#include "platform/audio/SystemAudioSystem.h"
#include "platform/video/SystemCaptureSystem.h"

#include <stdexcept>

namespace vidmira {

DeviceObj& DeviceObj::shared()
{
    auto& instance = sharedSlot();
    if (!instance)
        throw std::logic_error("The capture controller was used before the application installed it.");
    return *instance;
}

void DeviceObj::installApplicationShared(AppPreferences& preferences)
{
    auto& instance = sharedSlot();
    if (!instance) {
        instance = std::make_unique<DeviceObj>(platform::makeSystemCaptureSystem(), preferences);
        instance->setAudioSystem(platform::makeSystemAudioSystem());
    }
}

} // namespace vidmira
