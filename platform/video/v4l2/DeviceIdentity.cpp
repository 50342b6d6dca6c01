#include "platform/video/v4l2/DeviceIdentity.h"

#include "platform/video/CaptureDevice.h"

#include <cctype>

namespace vidmira::platform::v4l2 {

std::string uniqueIDFor(const VideoNodeRecord& node)
{
    const std::string index = node.index.empty() ? "0" : node.index;
    if (node.hasSerialNumber && !node.serial.empty()) {
        std::string id = (node.bus.empty() ? std::string("dev") : node.bus) + "-" + node.serial;
        if (!node.interfaceNumber.empty())
            id += "-if" + node.interfaceNumber;
        return id + "-video-index" + index;
    }
    if (!node.pathIdentity.empty())
        return node.pathIdentity + "-video-index" + index;
    return node.sysPath;
}

std::string modelIDFor(const VideoNodeRecord& node)
{
    if (!node.vendorId.empty() && !node.productId.empty())
        return node.vendorId + ":" + node.productId;
    return node.productName;
}

std::uint32_t transportFor(const VideoNodeRecord& node)
{
    if (node.bus == "usb")
        return transport::usb;
    if (node.bus == "pci")
        return transport::pci;
    if (node.bus == "platform")
        return transport::builtIn;
    if (node.bus.empty())
        return transport::virtualDevice;
    return transport::unknown;
}

std::string decodeUdevText(const std::string& encoded)
{
    std::string text;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '\\' && i + 3 < encoded.size() && encoded[i + 1] == 'x'
            && std::isxdigit(static_cast<unsigned char>(encoded[i + 2]))
            && std::isxdigit(static_cast<unsigned char>(encoded[i + 3]))) {
            text += static_cast<char>(std::stoi(encoded.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            text += encoded[i];
        }
    }
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace vidmira::platform::v4l2
