#include "tests/fakes/V4l2DeviceTables.h"

namespace vidmira::testing {

using platform::v4l2::V4l2Colorimetry;
using platform::v4l2::VideoNodeRecord;

namespace {

FakeFrameSize discrete(std::uint32_t width, std::uint32_t height, std::vector<platform::v4l2::V4l2Fraction> intervals)
{
    FakeFrameSize size;
    size.width = width;
    size.height = height;
    size.intervals.discrete = std::move(intervals);
    return size;
}

FakeIntervals continuousToOneSecond()
{
    FakeIntervals intervals;
    intervals.type = FakeIntervals::Type::continuous;
    intervals.min = {1, 60};
    intervals.max = {1, 1};
    intervals.step = {1, 1};
    return intervals;
}

} // namespace

std::vector<FakeNodeTable> usbDongleNodes()
{
    // uvcvideo reports sRGB and leaves the rest to the colour space's defaults.
    const V4l2Colorimetry uvcColour{V4L2_COLORSPACE_SRGB, 0, 0, 0};
    FakeNodeTable capture;
    capture.devNode = UsbDongle::captureNode;
    capture.card = UsbDongle::card;
    capture.driver = "uvcvideo";
    capture.busInfo = "usb-0000:00:14.0-2";
    capture.deviceCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_EXT_PIX_FORMAT;
    capture.formats = {
        {V4L2_PIX_FMT_MJPEG, "Motion-JPEG", true,
         {discrete(1920, 1080, {{1, 30}}), discrete(1280, 720, {{1, 60}})}, uvcColour},
        {V4L2_PIX_FMT_YUYV, "YUYV 4:2:2", false,
         {discrete(1920, 1080, {{1, 5}}), discrete(1280, 720, {{1, 10}})}, uvcColour},
    };
    FakeNodeTable metadata = capture;
    metadata.devNode = UsbDongle::metadataNode;
    metadata.deviceCaps = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_EXT_PIX_FORMAT;
    metadata.formats.clear();
    return {capture, metadata};
}

std::vector<VideoNodeRecord> usbDongleRecords()
{
    VideoNodeRecord capture;
    capture.sysPath = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/video4linux/video0";
    capture.devNode = UsbDongle::captureNode;
    capture.bus = "usb";
    capture.serial = "MACROSILICON_USB_Video_20210623";
    capture.hasSerialNumber = true;
    capture.interfaceNumber = "00";
    capture.pathIdentity = "pci-0000:00:14.0-usb-0:2:1.0";
    capture.index = "0";
    capture.vendorId = "534d";
    capture.productId = "2109";
    capture.vendorName = "MACROSILICON";
    capture.productName = "USB Video: USB Video";
    capture.capabilities = ":capture:";
    VideoNodeRecord metadata = capture;
    metadata.sysPath = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/video4linux/video1";
    metadata.devNode = UsbDongle::metadataNode;
    metadata.index = "1";
    metadata.capabilities = ":";
    return {capture, metadata};
}

FakeNodeTable pcieCardNode()
{
    FakeNodeTable card;
    card.devNode = PcieCard::captureNode;
    card.card = PcieCard::card;
    card.driver = "hdmi_pcie";
    card.busInfo = "PCI:0000:03:00.0";
    card.deviceCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_READWRITE;
    const V4l2Colorimetry bt709{V4L2_COLORSPACE_REC709, 0, 0, V4L2_QUANTIZATION_LIM_RANGE};
    FakeFrameSize fullHd = discrete(1920, 1080, {});
    fullHd.intervals = continuousToOneSecond();
    FakeFrameSize hd = discrete(1280, 720, {});
    hd.intervals = continuousToOneSecond();
    FakeFrameSize range;
    range.type = FakeFrameSize::Type::stepwise;
    range.minWidth = 640;
    range.maxWidth = 3840;
    range.stepWidth = 16;
    range.minHeight = 360;
    range.maxHeight = 2160;
    range.stepHeight = 8;
    range.intervals = continuousToOneSecond();
    card.formats = {
        {V4L2_PIX_FMT_YUYV, "YUYV 4:2:2", false, {fullHd, hd}, bt709},
        {V4L2_PIX_FMT_NV12, "Y/UV 4:2:0", false, {range}, bt709},
    };
    return card;
}

VideoNodeRecord pcieCardRecord()
{
    VideoNodeRecord record;
    record.sysPath = "/sys/devices/pci0000:00/0000:00:1c.0/0000:03:00.0/video4linux/video2";
    record.devNode = PcieCard::captureNode;
    record.bus = "pci";
    record.pathIdentity = "pci-0000:03:00.0";
    record.index = "0";
    record.vendorId = "1cd7";
    record.productId = "0010";
    record.vendorName = "Capture Hardware Inc.";
    record.productName = PcieCard::card;
    record.capabilities = ":capture:";
    return record;
}

void plugInDongleAndCard(FakeV4l2System& driver, FakeVideoNodeDirectory& directory)
{
    for (const auto& node : usbDongleNodes())
        driver.addNode(node);
    driver.addNode(pcieCardNode());
    for (const auto& record : usbDongleRecords())
        directory.add(record, false);
    directory.add(pcieCardRecord(), false);
}

} // namespace vidmira::testing
