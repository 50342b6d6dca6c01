#include "capture/DeviceConfiguration.h"
#include "platform/video/simulated/SimulatedCaptureDevice.h"
#include "platform/video/simulated/SimulatedFormats.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vidmira;
using namespace vidmira::platform;
using Space = CaptureColorSpace;

namespace {

simulated::SimulatedDeviceSpec twoFormats()
{
    simulated::SimulatedDeviceSpec spec{"id", "Device"};
    spec.formats = {simulated::format(320, 180, pixelformat::bgra, {simulated::fixedRate(60)}, {Space::sRGB}),
                    simulated::format(160, 120, pixelformat::bgra, {simulated::fixedRate(30)}, {Space::p3D65})};
    return spec;
}

} // namespace

TEST(DeviceConfiguration, TheLockIsGivenBackOnEveryWayOut)
{
    simulated::SimulatedCaptureDevice device({"id", "Device"});
    {
        DeviceConfigurationLock lock(device);
        EXPECT_FALSE(lock.error());
        EXPECT_TRUE(device.isLocked());
    }
    EXPECT_FALSE(device.isLocked());

    EXPECT_THROW(
        {
            DeviceConfigurationLock lock(device);
            throw std::runtime_error("setter failed");
        },
        std::runtime_error);
    EXPECT_FALSE(device.isLocked());

    // A refused lock is reported and never given back.
    device.refuseLock(CaptureError{CaptureError::Kind::busy, "errno", 16, "busy"});
    {
        DeviceConfigurationLock lock(device);
        ASSERT_TRUE(lock.error());
        EXPECT_EQ(lock.error()->message, "busy");
    }
    EXPECT_EQ(device.lockCount(), 2);
}

TEST(DeviceConfiguration, AppliesFormatAndDurationsOnlyWithADurationAndColourOnlyWhenAsked)
{
    simulated::SimulatedCaptureDevice device(twoFormats());
    const auto formats = device.formats();
    ASSERT_EQ(formats.size(), 2u);
    const auto small = formats[1];
    const MediaDuration thirtieth = MediaDuration{1, 30};
    DeviceConfigurationLock lock(device);

    // Colour only: the format stays, the format's space decides.
    const auto before = device.activeFormat();
    EXPECT_EQ(applyCaptureMode(device, {small, std::nullopt, VideoColorMode::displayP3}), VideoColorMode::displayP3);
    EXPECT_EQ(device.activeFormat(), before);
    EXPECT_EQ(device.activeColorSpace(), Space::p3D65);

    // The mode: format and both durations; a colour the format lacks falls back to automatic.
    EXPECT_EQ(applyCaptureMode(device, {small, thirtieth, VideoColorMode::rec709}), VideoColorMode::automatic);
    EXPECT_EQ(device.activeFormat(), small);
    EXPECT_EQ(device.activeMinFrameDuration(), thirtieth);
    EXPECT_EQ(device.activeMaxFrameDuration(), thirtieth);
    EXPECT_EQ(device.activeColorSpace(), Space::p3D65);

    // No colour asked: the space is left as it is.
    EXPECT_EQ(applyCaptureMode(device, {formats[0], thirtieth, std::nullopt}), VideoColorMode::automatic);
    EXPECT_EQ(device.activeColorSpace(), Space::p3D65);
}
