#include "tests/support/CaptureScenario.h"

#include <cerrno>

using namespace vidmira;
using namespace vidmira::platform;
using namespace vidmira::platform::simulated;
using vidmira::testing::CaptureScenario;

class HotPlug : public CaptureScenario {};

TEST_F(HotPlug, UnplugOfTheOnlyDeviceLeavesNoActiveDevice)
{
    system->addDevice(spec("sim-1", "Sim Capture", usualFormats()));
    start();
    takeLog();
    system->unplug("sim-1");
    run(2.9);
    EXPECT_TRUE(controller->activeDevice()); // still waiting for a reconnect
    run(0.2);
    EXPECT_TRUE(containsInOrder(takeLog(), {
        "🔌 Video device disconnected: Sim Capture",
        "Video device sim-1 did not reconnect; refreshing capture devices.",
        "❌ No available devices found.",
        "Rebuilt devicesDictionary with 0 devices.",
        "No valid video devices are connected.",
    }));
    EXPECT_FALSE(controller->activeDevice());
    EXPECT_FALSE(controller->activeFormat());
    EXPECT_EQ(controller->activeFrameRate(), 0);
    EXPECT_EQ(controller->currentSourceFPS(), 0);
    EXPECT_EQ(controller->sourceFPSSnapshot(), 0);
    EXPECT_TRUE(controller->devices().empty());
    EXPECT_TRUE(controller->devicesDictionary().empty());
    EXPECT_EQ(metric("⏱️", "Source FPS"), "0.00");
    EXPECT_EQ(metric("🎥", "Capture Device"), "None");
    EXPECT_FALSE(system->sessions().front()->isRunning());
    EXPECT_TRUE(controller->mainWindowReady()); // once set, it stays
}

TEST_F(HotPlug, ReplugWithinTheTimeoutKeepsTheDeviceAndItsMode)
{
    system->addDevice(spec("sim-1", "Sim Capture", usualFormats()));
    start();
    controller->setActiveDevice(controller->activeDevice(), controller->activeDevice()->formats().front(), 60, true);
    settle();
    takeLog();

    system->unplug("sim-1");
    run(1.0);
    auto again = system->replug("sim-1");
    run(0.45);
    EXPECT_NE(controller->activeDevice(), again);
    run(0.1);
    const auto log = takeLog();
    EXPECT_EQ(log.count("🔌 Video device disconnected: Sim Capture"), 1);
    EXPECT_EQ(log.count("🔌 Video device connected: Sim Capture"), 1);
    EXPECT_EQ(log.count("Rebuilt devicesDictionary with 1 devices."), 1);
    EXPECT_FALSE(log.contains("Video device sim-1 did not reconnect; refreshing capture devices."));
    EXPECT_EQ(controller->activeDevice(), again);
    EXPECT_EQ(controller->activeFormat()->width(), 320);
    EXPECT_DOUBLE_EQ(controller->activeFrameRate(), 60);
    run(3.0);
    EXPECT_FALSE(takeLog().contains("Video device sim-1 did not reconnect; refreshing capture devices."));
    run(0.5);
    EXPECT_TRUE(controller->latestCapturedFrame());
}

TEST_F(HotPlug, UnplugTheActiveDeviceWhileASecondIsConnected)
{
    system->addDevice(spec("sim-1", "First", usualFormats()));
    auto second = system->addDevice(spec("sim-2", "Second", usualFormats()));
    start();
    ASSERT_EQ(controller->activeDevice()->uniqueID(), "sim-1");
    system->unplug("sim-1");
    run(3.1);
    EXPECT_EQ(controller->activeDevice(), second);
    // The unplugged mode's id names a mode of the second device too.
    EXPECT_EQ(controller->activeFormat()->width(), 640);
    EXPECT_EQ(defaults().stringValue("selectedVideoDeviceID"), "sim-2");
}

TEST_F(HotPlug, ASecondDevicePluggedInJoinsTheListAndTheActiveOneStays)
{
    auto first = system->addDevice(spec("sim-1", "First", usualFormats()));
    start();
    takeLog();
    system->plugIn(spec("sim-2", "Second", usualFormats()));
    run(0.6);
    const auto log = takeLog();
    EXPECT_TRUE(containsInOrder(log, {"🔌 Video device connected: Second", "📸 Found 2 Video Devices:",
                                      "Rebuilt devicesDictionary with 2 devices.",
                                      "🛑 Skipping setActiveDevice: already active."}))
        << log.join('\n').toStdString();
    EXPECT_EQ(controller->devices().size(), 2u);
    EXPECT_EQ(controller->activeDevice(), first);
}

TEST_F(HotPlug, AFailedReplacementDoesNotLeaveTheUnpluggedDeviceActive)
{
    system->addDevice(spec("sim-1", "First", usualFormats()));
    auto second = system->addDevice(spec("sim-2", "Second", usualFormats()));
    start();
    second->failInputCreation(captureErrorFromErrno(EBUSY));
    system->unplug("sim-1");
    run(3.1);
    EXPECT_TRUE(takeLog().contains("Failed to reconcile capture device Second: errno (code 16): Device or resource busy"));
    EXPECT_FALSE(controller->activeDevice());
    EXPECT_EQ(metric("🎥", "Capture Device"), "None");
}

TEST_F(HotPlug, EventsForOtherKindsOfDeviceAreIgnored)
{
    system->addDevice(spec("sim-1", "First", usualFormats()));
    start();
    takeLog();
    auto aggregate = std::make_shared<SimulatedCaptureDevice>(spec("CADefaultDeviceAggregate-9", "Agg", {}));
    system->announce(CaptureDeviceEvent::connected, aggregate);
    system->announce(CaptureDeviceEvent::disconnected, nullptr);
    run(4.0);
    EXPECT_TRUE(takeLog().isEmpty());
}

TEST_F(HotPlug, EventsFromAnotherThreadAreHandledOnTheMainThread)
{
    system->addDevice(spec("sim-1", "First", usualFormats()));
    start();
    takeLog();
    platform::SerialQueue events("Vidmira.Test.Events");
    events.sync([&] { system->plugIn(spec("sim-2", "Second", usualFormats())); });
    run(0.6);
    EXPECT_TRUE(takeLog().contains("🔌 Video device connected: Second"));
    EXPECT_EQ(controller->devices().size(), 2u);
}
