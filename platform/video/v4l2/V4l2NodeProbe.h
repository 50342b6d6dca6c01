#pragma once

#include "platform/video/v4l2/V4l2FormatList.h"
#include "platform/video/v4l2/V4l2System.h"

#include <string>
#include <vector>

namespace vidmira::platform::v4l2 {

// What opening a node and asking it VIDIOC_QUERYCAP tells.
struct V4l2NodeInfo {
    int openError = 0;      // errno when the node could not be opened (EACCES: no permission)
    bool isCapture = false; // device_caps hold single-plane video capture and streaming
    std::string card;       // the driver's name for the device
    std::string driver;
    std::string busInfo;
};

// Opens the node briefly. Nodes that only carry metadata (UVC's second node) or that
// cannot stream are not capture nodes.
V4l2NodeInfo probeNode(V4l2System& system, const std::string& devNode);

// A short-lived open of a node, closed again on every path.
class ScopedNode {
public:
    ScopedNode(V4l2System& system, const std::string& devNode);

    int fd() const { return opened_.fd.get(); }
    bool isOpen() const { return opened_.fd.valid(); }
    int error() const { return opened_.error; }

private:
    V4l2System::Opened opened_;
};

} // namespace vidmira::platform::v4l2
