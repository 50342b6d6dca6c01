/*
 * Remembers what a reassertion of a capture mode asked for and what the device then reported, so
 * that an identical request in an unchanged situation can be recognised.
 */
#include "capture/controller/ReassertedCaptureMode.h"

namespace vidmira {

ReassertedCaptureMode recordReassert(const platform::CaptureDevicePtr& device, platform::CaptureFormatPtr format,
                                     platform::MediaDuration duration, VideoColorMode colorMode)
{
    return {device, std::move(format), duration, colorMode, device->activeFormat(), device->activeMinFrameDuration()};
}

bool reassertWouldRepeat(const std::optional<ReassertedCaptureMode>& last, const platform::CaptureDevicePtr& device,
                         const platform::CaptureFormatPtr& format, platform::MediaDuration duration,
                         VideoColorMode colorMode)
{
    if (!last || !device)
        return false;
    // The device is held weakly, so one that has gone never matches. If it has since left the
    // granted format or duration, asking again counts as new.
    return last->device.lock() == device && last->format == format && last->requestedDuration == duration
        && last->colorMode == colorMode && device->activeFormat() == last->grantedFormat
        && device->activeMinFrameDuration() == last->grantedDuration;
}

} // namespace vidmira
