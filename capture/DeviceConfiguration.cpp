#include "capture/DeviceConfiguration.h"

#include "capture/ColorModeSupport.h"

namespace vidmira {

DeviceConfigurationLock::DeviceConfigurationLock(platform::CaptureDevice& device)
    : device_(device), error_(device.lockForConfiguration())
{
}

DeviceConfigurationLock::~DeviceConfigurationLock()
{
    if (!error_)
        device_.unlockForConfiguration();
}

VideoColorMode applyCaptureMode(platform::CaptureDevice& device, const CaptureModeChange& change)
{
    if (change.frameDuration) {
        device.setActiveFormat(change.format);
        device.setActiveMinFrameDuration(*change.frameDuration);
        device.setActiveMaxFrameDuration(*change.frameDuration);
    }
    if (!change.colorMode)
        return VideoColorMode::automatic;
    return configureVideoColorMode(*change.colorMode, device, *change.format);
}

} // namespace vidmira
