#include "platform/video/v4l2/CameraPermission.h"

#include "platform/video/v4l2/V4l2NodeProbe.h"

#include <cerrno>

namespace vidmira::platform::v4l2 {

CaptureAuthorization cameraAuthorization(V4l2System& system, const std::vector<VideoNodeRecord>& nodes)
{
    int candidates = 0, refused = 0;
    for (const auto& node : nodes) {
        // Without udev's answer the node might be a capture node; with it, only ":capture:" counts.
        if (!node.capabilities.empty() && node.capabilities.find(":capture:") == std::string::npos)
            continue;
        ++candidates;
        ScopedNode open(system, node.devNode);
        if (open.isOpen())
            return CaptureAuthorization::authorized;
        if (open.error() == EACCES || open.error() == EPERM)
            ++refused;
    }
    return candidates > 0 && refused == candidates ? CaptureAuthorization::denied : CaptureAuthorization::authorized;
}

} // namespace vidmira::platform::v4l2
