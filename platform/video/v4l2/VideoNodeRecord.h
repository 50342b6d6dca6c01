#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vidmira::platform::v4l2 {

// What udev knows about one video4linux node, reduced to what the capture layer uses.
struct VideoNodeRecord {
    std::string sysPath;         // the node's sysfs path: identifies it while it exists
    std::string devNode;         // /dev/videoN
    std::string bus;             // ID_BUS, or the parent's subsystem ("usb", "pci", "platform"); empty when virtual
    std::string serial;          // ID_SERIAL: vendor, model and serial number joined
    bool hasSerialNumber = false; // the device reports a serial number of its own (ID_SERIAL_SHORT)
    std::string interfaceNumber; // ID_USB_INTERFACE_NUM
    std::string pathIdentity;    // ID_PATH: where the device sits on the buses
    std::string index;           // the node's index among the nodes of its device
    std::string vendorId;        // four hex digits, USB or PCI
    std::string productId;
    std::string vendorName;      // the device's own vendor text, else the hardware database's
    std::string productName;     // ID_V4L_PRODUCT, else the node's name attribute
    std::string capabilities;    // ID_V4L_CAPABILITIES, e.g. ":capture:"
};

enum class VideoNodeAction { added, removed };

// The source of video4linux nodes: libudev on a real system, a table in tests.
class VideoNodeDirectory {
public:
    using EventHandler = std::function<void(VideoNodeAction action, const VideoNodeRecord& node)>;

    virtual ~VideoNodeDirectory() = default;
    virtual std::vector<VideoNodeRecord> nodes() = 0;
    // Events arrive on the main thread's event loop. One handler; a second call replaces it.
    virtual void monitor(EventHandler handler) = 0;
};

} // namespace vidmira::platform::v4l2
