#pragma once

#include "foundation/VideoColorMode.h"
#include "platform/video/CaptureDevice.h"
#include "platform/video/CaptureFormat.h"
#include "platform/video/MediaDuration.h"

#include <memory>
#include <optional>

namespace vidmira {

// What the health monitor's last reassert asked of a device, and what the device held
// right after it. A driver may grant a nearby rate only (24 asked, 23.976 granted); the
// monitor then sees a drift that no reassert can mend, and on a V4L2 device each
// reassert restarts the stream.
//
// The rule: a mode-mismatch reassert is skipped when it would ask the same device for
// the same format, frame duration and colour mode as the last reassert did, and the
// device still holds exactly what it granted then. Asking again could only restart the
// stream to get the same answer. Anything that changed on the device since (another
// format, another rate) lets the next reassert through, and so does a check that finds
// the mode right in between: the monitor then forgets the last reassert. Stalled streams
// are always reasserted: there the restart itself is the repair.
struct ReassertedCaptureMode {
    std::weak_ptr<platform::CaptureDevice> device; // compared by identity only
    platform::CaptureFormatPtr format;
    platform::MediaDuration requestedDuration;
    VideoColorMode colorMode = VideoColorMode::automatic;
    platform::CaptureFormatPtr grantedFormat;
    platform::MediaDuration grantedDuration;
};

// The device's state after a reassert asked it for format, duration and colorMode.
ReassertedCaptureMode recordReassert(const platform::CaptureDevicePtr& device, platform::CaptureFormatPtr format,
                                     platform::MediaDuration duration, VideoColorMode colorMode);

bool reassertWouldRepeat(const std::optional<ReassertedCaptureMode>& last, const platform::CaptureDevicePtr& device,
                         const platform::CaptureFormatPtr& format, platform::MediaDuration duration,
                         VideoColorMode colorMode);

} // namespace vidmira
