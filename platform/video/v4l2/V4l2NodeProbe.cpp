#include "platform/video/v4l2/V4l2NodeProbe.h"

#include "platform/video/v4l2/V4l2System.h"

#include <cstring>
#include <linux/videodev2.h>

namespace vidmira::platform::v4l2 {
namespace {

std::string fieldText(const __u8* field, std::size_t size)
{
    const char* text = reinterpret_cast<const char*>(field);
    return std::string(text, strnlen(text, size));
}

} // namespace

ScopedNode::ScopedNode(V4l2System& system, const std::string& devNode) : opened_(system.open(devNode)) {}

V4l2NodeInfo probeNode(V4l2System& system, const std::string& devNode)
{
    V4l2NodeInfo info;
    ScopedNode node(system, devNode);
    if (!node.isOpen()) {
        info.openError = node.error();
        return info;
    }
    v4l2_capability capability{};
    if (system.ioctl(node.fd(), VIDIOC_QUERYCAP, &capability) != 0)
        return info;
    const std::uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps
                                                                               : capability.capabilities;
    info.isCapture = (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING);
    info.card = fieldText(capability.card, sizeof capability.card);
    info.driver = fieldText(capability.driver, sizeof capability.driver);
    info.busInfo = fieldText(capability.bus_info, sizeof capability.bus_info);
    return info;
}

} // namespace vidmira::platform::v4l2
