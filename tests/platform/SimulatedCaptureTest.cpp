#include "platform/dispatch/SerialQueue.h"
#include "platform/time/VirtualClock.h"
#include "platform/video/CaptureInput.h"
#include "platform/video/VideoDataOutput.h"
#include "platform/video/simulated/SimulatedCaptureSystem.h"
#include "platform/video/simulated/SimulatedFormats.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>

using namespace vidmira::platform;
using namespace vidmira::platform::simulated;

namespace {

struct Streaming : ::testing::Test {
    VirtualClock clock;
    ScopedClock scoped{clock};
    SimulatedCaptureSystem system;
    std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>("Vidmira.Test.Frames");
    std::atomic<int> frames{0};
    FramePtr last;
    std::unique_ptr<CaptureSession> session = system.makeSession();
    SimulatedCaptureDevicePtr device =
        system.addDevice({"sim-1", "Sim One", "Maker", "SIM:0001", transport::usb,
                          {format(64, 36, pixelformat::yuyv, {rateRange(10, 60)})}});

    void SetUp() override
    {
        auto output = std::make_shared<VideoDataOutput>();
        output->setFrameHandler(
            [this](const FramePtr& frame) {
                last = frame;
                ++frames;
            },
            queue);
        session->addInput(device->makeInput().value());
        session->addOutput(output);
    }
    void configure(double rate)
    {
        ASSERT_FALSE(device->lockForConfiguration());
        device->setActiveFormat(device->formats().front());
        device->setActiveMinFrameDuration(MediaDuration::fromSeconds(1.0 / rate, 1'000'000));
        device->setActiveMaxFrameDuration(MediaDuration::fromSeconds(1.0 / rate, 1'000'000));
        device->unlockForConfiguration();
    }
    int framesAfter(double seconds)
    {
        for (int step = 0; step < int(seconds * 100); ++step) {
            clock.advance(0.01);
            system.flushFrames();
            // The consumer keeps up, so no frame is replaced by a newer one.
            queue->sync([] {});
        }
        return frames.exchange(0);
    }
};

} // namespace

TEST_F(Streaming, DeliversFramesAtTheActiveRateInVirtualTime)
{
    ASSERT_NO_FATAL_FAILURE(configure(30));
    session->startRunning();
    EXPECT_NEAR(framesAfter(1.0), 30, 1);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->width(), 64);
    EXPECT_EQ(last->pixelFormat(), pixelformat::bgra);

    session->stopRunning();
    EXPECT_EQ(framesAfter(1.0), 0);
}

TEST_F(Streaming, FailuresAndDeviationsAreScriptable)
{
    ASSERT_NO_FATAL_FAILURE(configure(60));
    device->grantFrameRate(20);
    session->startRunning();
    EXPECT_NEAR(framesAfter(1.0), 20, 1);
    EXPECT_NEAR(1.0 / device->activeMinFrameDuration().seconds(), 20.0, 1e-3);

    device->stopFrames(true);
    EXPECT_EQ(framesAfter(1.0), 0);
    device->stopFrames(false);
    device->deliverFrameSize(std::pair{32, 18});
    EXPECT_GT(framesAfter(0.5), 0);
    EXPECT_EQ(last->width(), 32);

    device->refuseLock(captureErrorFromErrno(EBUSY));
    auto lockError = device->lockForConfiguration();
    ASSERT_TRUE(lockError);
    EXPECT_EQ(lockError->kind, CaptureError::Kind::busy);
    EXPECT_EQ(lockError->message, "Device or resource busy");

    device->failInputCreation(captureErrorFromErrno(EACCES));
    auto input = device->makeInput();
    ASSERT_FALSE(input.ok());
    EXPECT_EQ(input.error().kind, CaptureError::Kind::forbidden);
}

TEST(SimulatedCaptureSystem, PlugEventsAndLateFormats)
{
    VirtualClock clock;
    ScopedClock scoped(clock);
    SimulatedCaptureSystem system;
    std::vector<std::pair<CaptureDeviceEvent, std::string>> events;
    system.addDeviceObserver(
        [&](CaptureDeviceEvent event, const CaptureDevicePtr& device) { events.emplace_back(event, device->uniqueID()); });

    auto first = system.plugIn({"sim-1", "Sim One"});
    first->setFormatsAfter(6.0, {format(1920, 1080, pixelformat::mjpg, {fixedRate(30)})});
    EXPECT_TRUE(first->formats().empty());
    clock.advance(6.0);
    ASSERT_EQ(first->formats().size(), 1u);
    EXPECT_EQ(first->formats().front(), first->formats().front()); // the same object each time

    auto session = system.makeSession();
    session->addInput(first->makeInput().value());
    system.unplug("sim-1");
    EXPECT_TRUE(system.videoDevices().empty());
    EXPECT_FALSE(first->makeInput().ok());
    auto again = system.replug("sim-1");
    ASSERT_TRUE(again);
    EXPECT_NE(again, first);
    EXPECT_EQ(system.videoDevices().size(), 1u);

    using E = CaptureDeviceEvent;
    EXPECT_EQ(events, (std::vector<std::pair<E, std::string>>{
                          {E::connected, "sim-1"}, {E::disconnected, "sim-1"}, {E::connected, "sim-1"}}));
}

// A frame being painted while its device leaves the session is not handed on afterwards: the
// capture engine clears its newest frame once the input is removed and would otherwise store
// the old device's picture after the clear.
TEST_F(Streaming, AFramePaintedWhileItsDeviceIsRemovedIsNotDelivered)
{
    ASSERT_NO_FATAL_FAILURE(configure(30));
    std::promise<void> painting;
    std::promise<void> removed;
    auto removedFuture = removed.get_future().share();
    std::atomic<bool> first{true};
    device->setPainter([&, removedFuture](VideoFrame&, std::uint64_t) {
        if (first.exchange(false)) {
            painting.set_value();
            removedFuture.wait_for(std::chrono::seconds(10));
        }
    });
    session->startRunning();
    auto paintingFuture = painting.get_future();
    for (int step = 0; step < 100 && paintingFuture.wait_for(std::chrono::seconds(0)) != std::future_status::ready; ++step) {
        clock.advance(0.01);
        paintingFuture.wait_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(paintingFuture.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    for (const auto& input : session->inputs())
        session->removeInput(input);
    removed.set_value();
    system.flushFrames();
    queue->sync([] {});
    EXPECT_EQ(frames.load(), 0);
    session->stopRunning();
}
