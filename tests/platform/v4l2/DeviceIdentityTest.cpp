#include "platform/video/FourCharCode.h"
#include "platform/video/v4l2/DeviceIdentity.h"
#include "platform/video/v4l2/V4l2FourCC.h"
#include "tests/fakes/V4l2DeviceTables.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

using namespace vidmira::platform;
using namespace vidmira::platform::v4l2;
using namespace vidmira::testing;

TEST(DeviceIdentity, UniqueIDComesFromTheUdevIdentityNeverTheNodeNumber)
{
    auto dongle = usbDongleRecords().front();
    EXPECT_EQ(uniqueIDFor(dongle), UsbDongle::uniqueID);
    EXPECT_EQ(uniqueIDFor(pcieCardRecord()), PcieCard::uniqueID);

    // The same dongle after a replug that made it video4: the same id.
    auto replugged = dongle;
    replugged.devNode = "/dev/video4";
    replugged.sysPath = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/video4linux/video4";
    EXPECT_EQ(uniqueIDFor(replugged), uniqueIDFor(dongle));

    // Without a serial number of its own, two identical dongles differ by their port.
    auto noSerial = dongle;
    noSerial.hasSerialNumber = false;
    noSerial.serial = "MACROSILICON_USB_Video";
    EXPECT_EQ(uniqueIDFor(noSerial), "pci-0000:00:14.0-usb-0:2:1.0-video-index0");
    auto otherPort = noSerial;
    otherPort.pathIdentity = "pci-0000:00:14.0-usb-0:3:1.0";
    EXPECT_NE(uniqueIDFor(otherPort), uniqueIDFor(noSerial));

    VideoNodeRecord bare;
    bare.sysPath = "/sys/devices/virtual/video4linux/video9";
    EXPECT_EQ(uniqueIDFor(bare), bare.sysPath);
}

TEST(DeviceIdentity, ModelManufacturerAndTransport)
{
    EXPECT_EQ(modelIDFor(usbDongleRecords().front()), "534d:2109");
    EXPECT_EQ(modelIDFor(pcieCardRecord()), "1cd7:0010");
    VideoNodeRecord virtualNode;
    virtualNode.productName = "Dummy video device";
    EXPECT_EQ(modelIDFor(virtualNode), "Dummy video device");

    EXPECT_EQ(transportFor(usbDongleRecords().front()), fourCharCode("usb "));
    EXPECT_EQ(transportFor(pcieCardRecord()), fourCharCode("pci "));
    EXPECT_EQ(transportFor(virtualNode), fourCharCode("virt"));

    EXPECT_EQ(decodeUdevText("USB\\x20Video\\x20\\x20"), "USB Video");
    EXPECT_EQ(decodeUdevText("Plain"), "Plain");
    EXPECT_EQ(decodeUdevText("\\x2"), "\\x2");
}

TEST(V4l2FourCC, ConvertsLittleEndianCodesToTheBigEndianOnes)
{
    EXPECT_EQ(codeFromV4l2(V4L2_PIX_FMT_YUYV), pixelformat::yuyv);
    EXPECT_EQ(codeFromV4l2(V4L2_PIX_FMT_MJPEG), pixelformat::mjpg);
    EXPECT_EQ(codeFromV4l2(V4L2_PIX_FMT_NV12), pixelformat::nv12);
    EXPECT_EQ(codeFromV4l2(V4L2_PIX_FMT_UYVY), pixelformat::uyvy);
    EXPECT_EQ(v4l2FromCode(pixelformat::mjpg), std::uint32_t(V4L2_PIX_FMT_MJPEG));
    EXPECT_EQ(v4l2FourCCText(V4L2_PIX_FMT_MJPEG), "MJPG");
}
