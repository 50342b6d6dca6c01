/*
 * Checks what putting a capture mode into use does to the main display window, using fake windows
 * and simulated devices. The device is added first, and the controller gets its windows before
 * initializeDevices(true), because initialising already selects a device and activates a mode.
 * Activation sizes the window, makes the main window ready and records whether it failed.
 */
#include "tests/support/CaptureScenario.h"
#include "tests/fakes/FakeDisplayWindows.h"

#include <QSignalSpy>

#include <cerrno>

namespace vidmira {
namespace {

class DeviceObjWindowScenario : public testing::CaptureScenario {
protected:
    DeviceObj& startWithWindows()
    {
        controller = std::make_unique<DeviceObj>(system, AppPreferences::shared());
        controller->setDisplayWindowSystem(windows);
        controller->initializeDevices(true);
        settle();
        return *controller;
    }

    std::shared_ptr<testing::FakeDisplayWindows> windows = std::make_shared<testing::FakeDisplayWindows>();
};

TEST_F(DeviceObjWindowScenario, PuttingAModeIntoUseSizesAndFocusesTheMainWindow)
{
    using namespace platform::simulated;
    system->addDevice(spec("sim-1", "Test Capture", {format(1920, 1080, platform::pixelformat::mjpg, {fixedRate(60)})}));
    auto window = windows->add(true);
    // The screen is larger than the 1920x1080 video in both directions, so the window can take the
    // full video size.
    window->screen = QRectF(0, 0, 2560, 1415);

    auto& deviceObj = startWithWindows();
    ASSERT_TRUE(deviceObj.mainWindowReady());
    // The window is centred: (2560 - 1920) / 2 = 320 and (1415 - 1080) / 2 = 167.5.
    EXPECT_EQ(window->frame(), QRectF(320, 167.5, 1920, 1080));
    EXPECT_TRUE(window->calls.contains("aspect 1920:1080"));
    EXPECT_EQ(deviceObj.mainDisplayWindow(), window);
    EXPECT_FALSE(deviceObj.lastActivationFailed());
    EXPECT_TRUE(containsInOrder(takeLog(), {"✅ Selected Device: Test Capture, ✅ Active Format: 1920x1080",
                                            "🪟 Resized window to fit video: 1920x1080, screen max: 2560x1415",
                                            "🔑 Made window key and set first responder."}));
}

TEST_F(DeviceObjWindowScenario, ADeviceHeldByAnotherProgramIsReportedAsAFailedActivation)
{
    using namespace platform::simulated;
    auto device = system->addDevice(
        spec("sim-1", "Test Capture", {format(1280, 720, platform::pixelformat::yuyv, {fixedRate(30)})}));
    // The failure is set before initialisation, so that the very first activation runs into it.
    device->failInputCreation(platform::captureErrorFromErrno(EBUSY));

    auto& deviceObj = startWithWindows();
    EXPECT_FALSE(deviceObj.mainWindowReady());
    EXPECT_TRUE(deviceObj.lastActivationFailed());

    device->failInputCreation(std::nullopt);
    // The device is activated by hand once the failure is lifted. No settle() follows, so both
    // flags must be up to date when the call returns.
    deviceObj.setActiveDevice(device, device->formats().front(), std::nullopt, false);
    EXPECT_FALSE(deviceObj.lastActivationFailed());
    // This test adds no window, so readiness follows from the successful activation and not from a
    // window being there.
    EXPECT_TRUE(deviceObj.mainWindowReady());
}

TEST_F(DeviceObjWindowScenario, MainWindowReadinessIsAnnouncedWhenItTurnsTrueOnly)
{
    // The application opens the main window, closing every other one, on the announcement:
    // a later mode change must not close the settings window it was chosen in.
    using namespace platform::simulated;
    auto device = system->addDevice(spec("sim-1", "Test Capture",
                                         {format(1920, 1080, platform::pixelformat::mjpg, {fixedRate(60)}),
                                          format(1280, 720, platform::pixelformat::yuyv, {fixedRate(30)})}));
    windows->add(true);
    controller = std::make_unique<DeviceObj>(system, AppPreferences::shared());
    controller->setDisplayWindowSystem(windows);
    // The spy is connected before initialisation; connected later, it would miss the one
    // announcement that is expected.
    QSignalSpy announced(controller.get(), &DeviceObj::mainWindowReadyChanged);
    controller->initializeDevices(true);
    settle();
    ASSERT_TRUE(controller->mainWindowReady());
    EXPECT_EQ(announced.count(), 1);
    // Going through both formats guarantees at least one real change of mode, whichever of them
    // was selected at first.
    for (const auto& mode : device->formats()) {
        controller->setActiveDevice(device, mode, std::nullopt, false);
        settle();
    }
    EXPECT_TRUE(controller->mainWindowReady());
    EXPECT_EQ(announced.count(), 1);
}

} // namespace
} // namespace vidmira
