#pragma once

#include "platform/video/CaptureSystem.h"
#include "platform/video/v4l2/VideoNodeRecord.h"

#include <vector>

namespace vidmira::platform::v4l2 {

class V4l2System;

// Linux asks no question: the camera is authorised unless capture nodes exist and none of
// them can be opened for lack of permission (EACCES, EPERM: not in the video group).
// Nodes that udev knows to be something else than capture nodes do not count.
CaptureAuthorization cameraAuthorization(V4l2System& system, const std::vector<VideoNodeRecord>& nodes);

} // namespace vidmira::platform::v4l2
