// The application's instance, on the machine's own capture devices. Kept apart so that
// programs that make their controller on another capture system need not link the
// machine's one.
#include "capture/DeviceObj.h"
#include "foundation/AppPreferences.h"

#include "platform/audio/SystemAudioSystem.h"
#include "platform/video/SystemCaptureSystem.h"

namespace vidmira {

DeviceObj& DeviceObj::shared()
{
    auto& instance = sharedSlot();
    if (!instance) {
        instance = std::make_unique<DeviceObj>(platform::makeSystemCaptureSystem(), AppPreferences::shared());
        instance->setAudioSystem(platform::makeSystemAudioSystem());
    }
    return *instance;
}

} // namespace vidmira
