#include "capture/controller/CaptureDriftText.h"
#include "capture/controller/ReassertedCaptureMode.h"

#include "platform/video/simulated/SimulatedCaptureDevice.h"
#include "platform/video/simulated/SimulatedFormats.h"
#include "tests/support/LocaleGuard.h"

#include <gtest/gtest.h>

namespace vidmira {
namespace {

using namespace platform;
using namespace platform::simulated;

class ReassertedCaptureModeTest : public ::testing::Test {
protected:
    SimulatedCaptureDevicePtr device = std::make_shared<SimulatedCaptureDevice>(SimulatedDeviceSpec{
        "sim-1", "Sim One", "Maker", "SIM:0001", transport::usb,
        {format(1920, 1080, pixelformat::bgra, {fixedRate(24), fixedRate(60)}),
         format(1280, 720, pixelformat::bgra, {fixedRate(60)})}});
    CaptureFormatPtr hd = device->formats().at(0);
    CaptureFormatPtr small = device->formats().at(1);
    MediaDuration at24 = MediaDuration::fromSeconds(1.0 / 24, 1'000'000);

    // Applies a mode the way a reassert does and remembers what the device then holds.
    ReassertedCaptureMode apply(const CaptureFormatPtr& format, MediaDuration duration)
    {
        EXPECT_FALSE(device->lockForConfiguration());
        device->setActiveFormat(format);
        device->setActiveMinFrameDuration(duration);
        device->setActiveMaxFrameDuration(duration);
        device->unlockForConfiguration();
        return recordReassert(device, format, duration, VideoColorMode::automatic);
    }
};

TEST_F(ReassertedCaptureModeTest, NearbyGrantedRateIsNotAskedForAgain)
{
    device->grantFrameRate(24000.0 / 1001.0); // the driver's nearest rate
    const auto last = apply(hd, at24);
    EXPECT_NE(device->activeMinFrameDuration(), at24);
    EXPECT_TRUE(reassertWouldRepeat(last, device, hd, at24, VideoColorMode::automatic));
}

TEST_F(ReassertedCaptureModeTest, AnyChangeLetsTheReassertThrough)
{
    device->grantFrameRate(24000.0 / 1001.0);
    const auto last = apply(hd, at24);
    const MediaDuration at60 = MediaDuration::fromSeconds(1.0 / 60, 1'000'000);
    auto otherDevice = std::make_shared<SimulatedCaptureDevice>(device->spec());

    EXPECT_FALSE(reassertWouldRepeat(std::nullopt, device, hd, at24, VideoColorMode::automatic)) << "no reassert yet";
    EXPECT_FALSE(reassertWouldRepeat(last, otherDevice, hd, at24, VideoColorMode::automatic)) << "another device";
    EXPECT_FALSE(reassertWouldRepeat(last, device, small, at24, VideoColorMode::automatic)) << "another format";
    EXPECT_FALSE(reassertWouldRepeat(last, device, hd, at60, VideoColorMode::automatic)) << "another rate";
    EXPECT_FALSE(reassertWouldRepeat(last, device, hd, at24, VideoColorMode::displayP3)) << "another colour mode";

    // The device moved on its own since the reassert: the drift is new, so reassert.
    device->grantFrameRate(30);
    EXPECT_FALSE(reassertWouldRepeat(last, device, hd, at24, VideoColorMode::automatic)) << "rate changed";
    device->grantFrameRate(std::nullopt);
    apply(small, at24);
    EXPECT_FALSE(reassertWouldRepeat(last, device, hd, at24, VideoColorMode::automatic)) << "format changed";
}

TEST(CaptureDriftText, NamesDeviceDeliveredAndExpectedModes)
{
    testing::GermanLocale german;
    EXPECT_EQ(captureDriftText({1920, 1080}, 59.94, QSize(1920, 1080), {1280, 720}, 60),
              QString::fromUtf8("⚠️ Active capture settings changed unexpectedly: device 1920x1080 @ 59.940 FPS, "
                                "delivered frame 1920x1080, expected 1280x720 @ 60.000 FPS."));
    EXPECT_EQ(captureDriftText({1280, 720}, 0, std::nullopt, {1280, 720}, 23.976),
              QString::fromUtf8("⚠️ Active capture settings changed unexpectedly: device 1280x720 @ 0.000 FPS, "
                                "delivered frame none, expected 1280x720 @ 23.976 FPS."));
}

} // namespace
} // namespace vidmira
