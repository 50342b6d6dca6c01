// Applying the user's colour mode to the active device.
#include "capture/DeviceObj.h"

#include "app/Console.h"
#include "capture/CaptureEngineError.h"
#include "capture/VideoColorModeText.h"

namespace vidmira {

void DeviceObj::applySelectedVideoColorMode()
{
    threading::expectMainThread("applySelectedVideoColorMode");
    if (!hasInitializedDevices_ || isRecording_ || !activeDevice_ || !activeFormat_)
        return;
    const auto device = activeDevice_;
    const auto format = activeFormat_;
    const VideoColorMode requested = videoColorMode_;
    VideoColorMode applied = VideoColorMode::automatic;
    try {
        configureCaptureSession([&](platform::CaptureSession&) {
            if (auto error = device->lockForConfiguration())
                throw CaptureEngineError::fromPlatform(*error);
            applied = configureVideoColorMode(requested, *device, *format);
            device->unlockForConfiguration();
        });
    } catch (const CaptureEngineError& error) {
        Console::log(QStringLiteral("Failed to apply video color mode: ") + error.localizedDescription());
        return;
    }
    publishColorModes(availableVideoColorModes(*format), applied);
    if (applied == requested)
        Console::log(QStringLiteral("Video color mode set to ") + displayName(applied) + u'.');
    else
        Console::log(QStringLiteral("Color mode ") + displayName(requested)
                     + QStringLiteral(" is unavailable for this format; using Automatic."));
}

} // namespace vidmira
