#pragma once

#include "foundation/VideoColorMode.h"
#include "platform/video/CaptureDevice.h"
#include "platform/video/CaptureError.h"
#include "platform/video/CaptureFormat.h"
#include "platform/video/MediaDuration.h"

#include <optional>

namespace vidmira {

// Holds a device's configuration lock from construction, when it could be taken, and
// gives it back on every way out, an exception included.
class DeviceConfigurationLock {
public:
    explicit DeviceConfigurationLock(platform::CaptureDevice& device);
    ~DeviceConfigurationLock();
    DeviceConfigurationLock(const DeviceConfigurationLock&) = delete;
    DeviceConfigurationLock& operator=(const DeviceConfigurationLock&) = delete;

    // Why the lock could not be taken; absent while it is held.
    const std::optional<platform::CaptureError>& error() const { return error_; }

private:
    platform::CaptureDevice& device_;
    std::optional<platform::CaptureError> error_;
};

// What a configuration asks of a device. With a frame duration the format and both frame
// durations are set; with a colour mode the mode's colour space, where the format offers it.
struct CaptureModeChange {
    platform::CaptureFormatPtr format;
    std::optional<platform::MediaDuration> frameDuration;
    std::optional<VideoColorMode> colorMode;
};

// Applies a change to a device whose configuration lock the caller holds, in the order a
// device expects: format, frame durations, colour. Returns the colour mode now in force
// (automatic when none was asked or the format lacks the mode's colour space).
VideoColorMode applyCaptureMode(platform::CaptureDevice& device, const CaptureModeChange& change);

} // namespace vidmira
