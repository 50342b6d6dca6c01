#pragma once

#include "platform/video/v4l2/VideoNodeRecord.h"
#include "tests/fakes/FakeV4l2System.h"
#include "tests/fakes/FakeVideoNodeDirectory.h"

#include <string>
#include <vector>

namespace vidmira::testing {

// The answers of two real kinds of capture device, as their drivers and udev give them.

// A USB 2.0 HDMI dongle (UVC): MJPG 1920x1080 at 30 and 1280x720 at 60, YUYV 1920x1080
// at 5 and 1280x720 at 10, and UVC's second node that only carries metadata.
struct UsbDongle {
    static constexpr const char* captureNode = "/dev/video0";
    static constexpr const char* metadataNode = "/dev/video1";
    static constexpr const char* card = "USB Video: USB Video";
    static constexpr const char* uniqueID = "usb-MACROSILICON_USB_Video_20210623-if00-video-index0";
};
std::vector<FakeNodeTable> usbDongleNodes();
std::vector<platform::v4l2::VideoNodeRecord> usbDongleRecords();

// A PCIe capture card: YUYV and NV12, a stepwise size range for NV12, continuous frame
// intervals from 1/60 s to 1 s, BT.709 colour.
struct PcieCard {
    static constexpr const char* captureNode = "/dev/video2";
    static constexpr const char* card = "HDMI Capture PCIe";
    static constexpr const char* uniqueID = "pci-0000:03:00.0-video-index0";
};
FakeNodeTable pcieCardNode();
platform::v4l2::VideoNodeRecord pcieCardRecord();

// Both devices present from the start: the driver answers for their nodes and udev lists
// them, without plug events.
void plugInDongleAndCard(FakeV4l2System& driver, FakeVideoNodeDirectory& directory);

} // namespace vidmira::testing
