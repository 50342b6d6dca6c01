#include "foundation/CaptureEngineError.h"
#include "platform/video/CaptureSessionPreset.h"
#include "tests/support/CaptureScenario.h"
#include "tests/support/LocaleGuard.h"

#include <cerrno>
#include <chrono>
#include <future>
#include <thread>

using namespace vidmira;
using namespace vidmira::platform;
using namespace vidmira::platform::simulated;
using vidmira::testing::CaptureScenario;

class ModeActivation : public CaptureScenario {
protected:
    SimulatedCaptureDevicePtr first;
    SimulatedCaptureDevicePtr second;

    void SetUp() override
    {
        CaptureScenario::SetUp();
        first = system->addDevice(spec("sim-1", "First", usualFormats()));
        second = system->addDevice(spec("sim-2", "Second", usualFormats()));
        start();
        takeLog();
    }

    SimulatedCaptureSession& session() { return *system->sessions().front(); }

    std::vector<CaptureDevicePtr> sessionDevices()
    {
        std::vector<CaptureDevicePtr> devices;
        for (const auto& input : session().inputs())
            devices.push_back(input->device());
        return devices;
    }

    // The error of an activation that must fail.
    CaptureEngineError failure(const CaptureDevicePtr& device, const CaptureFormatPtr& format,
                               std::optional<double> rate)
    {
        try {
            controller->setActiveDevice(device, format, rate, true);
        } catch (const CaptureEngineError& error) {
            return error;
        }
        ADD_FAILURE() << "activation succeeded";
        return CaptureEngineError("none", 0, "");
    }
};

TEST_F(ModeActivation, RefusedWhileRecordingAndForAnUnsupportedRate)
{
    const auto small = second->formats().front(); // 320x180 at 60 and 30
    controller->setIsRecording(true);
    auto error = failure(second, small, 60);
    EXPECT_EQ(error.code(), 2);
    EXPECT_EQ(error.localizedDescription(), "Stop recording before changing the capture device or format.");
    controller->setIsRecording(false);

    error = failure(second, small, 45);
    EXPECT_EQ(error.domain(), "Vidmira.CaptureSession");
    EXPECT_EQ(error.code(), 3);
    EXPECT_EQ(error.localizedDescription(), "45.0 FPS is not supported by the selected format.");

    const auto rangeless = std::make_shared<const CaptureFormat>(format(320, 180, pixelformat::yuyv, {}));
    EXPECT_EQ(failure(second, rangeless, std::nullopt).localizedDescription(),
              "30.0 FPS is not supported by the selected format.");

    EXPECT_EQ(controller->activeDevice(), first);
    EXPECT_EQ(sessionDevices(), std::vector<CaptureDevicePtr>{first});
    EXPECT_TRUE(takeLog().isEmpty());
}

TEST_F(ModeActivation, ASessionThatRejectsTheInputGetsTheOldInputBack)
{
    second->setRefusedBySession(true);
    const auto error = failure(second, second->formats().back(), std::nullopt);
    EXPECT_EQ(error.code(), 1);
    EXPECT_EQ(error.localizedDescription(), "The capture session rejected Second.");
    EXPECT_EQ(sessionDevices(), std::vector<CaptureDevicePtr>{first});
    EXPECT_EQ(controller->activeDevice(), first);
    EXPECT_EQ(defaults().stringValue("selectedVideoDeviceID"), "sim-1");
    EXPECT_FALSE(AppPreferences::shared().preferredVideoMode("sim-2"));
}

TEST_F(ModeActivation, PlatformFailuresReachTheCallerAsReported)
{
    second->refuseLock(captureErrorFromErrno(EBUSY));
    auto error = failure(second, second->formats().back(), std::nullopt);
    EXPECT_EQ(error.domain(), "errno");
    EXPECT_EQ(error.code(), EBUSY);

    second->refuseLock(std::nullopt);
    second->failInputCreation(captureErrorFromErrno(EACCES));
    error = failure(second, second->formats().back(), std::nullopt);
    EXPECT_EQ(error.code(), EACCES);
    EXPECT_EQ(sessionDevices(), std::vector<CaptureDevicePtr>{first});
    EXPECT_EQ(controller->activeDevice(), first);
}

TEST_F(ModeActivation, TheModeInForceIsSkippedWithinItsTolerances)
{
    const auto active = controller->activeFormat();
    struct Case {
        const char* name;
        std::optional<double> granted; // what the device reports running at
        double asked;
        bool skipped;
    };
    const Case cases[] = {
        {"same rate", std::nullopt, 30, true},
        {"device within 0.05", 29.97, 30, true},
        {"device off by more", 25, 30, false},
        {"published rate off by 0.01 or more", std::nullopt, 30.01, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        first->grantFrameRate(c.granted);
        controller->setActiveDevice(first, active, c.asked, false);
        settle();
        const auto log = takeLog();
        EXPECT_EQ(log.contains("🛑 Skipping setActiveDevice: already active."), c.skipped);
        EXPECT_EQ(log.contains("✅ Selected Device: First, ✅ Active Format: 640x360"), !c.skipped);
        controller->setActiveDevice(first, active, 30, false); // back to the published 30
        settle();
        takeLog();
    }
}

TEST_F(ModeActivation, AnotherRateOfTheSameFormatKeepsTheInput)
{
    const auto small = first->formats().front();
    const auto inputBefore = session().inputs().front();
    controller->setActiveDevice(first, small, 60, true);
    settle();
    controller->setActiveDevice(first, small, 30, true);
    settle();
    EXPECT_EQ(session().inputs().front(), inputBefore);
    EXPECT_DOUBLE_EQ(controller->activeFrameRate(), 30);
    EXPECT_EQ(session().preset(), sessionpreset::high);
    EXPECT_EQ(AppPreferences::shared().preferredVideoMode("sim-1")->frameRate, 30);
    EXPECT_EQ(metric("🎦", "Pixel Format"), "YUYV");
}

TEST_F(ModeActivation, ADifferentDeviceReplacesTheVideoInputAndSetsItsPreset)
{
    auto third = system->addDevice(spec("sim-3", "Third",
                                        {format(1280, 720, pixelformat::yuyv, {fixedRate(30)}),
                                         format(1920, 1080, pixelformat::yuyv, {fixedRate(30)})}));
    controller->setActiveDevice(third, third->formats().front(), std::nullopt, false);
    settle();
    EXPECT_EQ(sessionDevices(), std::vector<CaptureDevicePtr>{third});
    EXPECT_EQ(session().preset(), sessionpreset::size1280x720);
    EXPECT_EQ(controller->activeDevice(), third);
    EXPECT_TRUE(takeLog().contains("✅ Selected Device: Third, ✅ Active Format: 1280x720"));

    session().refusePreset(sessionpreset::size1920x1080);
    controller->setActiveDevice(third, third->formats().back(), std::nullopt, false);
    settle();
    EXPECT_EQ(session().preset(), sessionpreset::high);
    EXPECT_EQ(third->activeFormat(), third->formats().back());
}

TEST_F(ModeActivation, AnEmptyUniqueIDRemovesTheRememberedDevice)
{
    auto nameless = system->addDevice(spec("", "Nameless", usualFormats()));
    controller->setActiveDevice(nameless, nameless->formats().back(), std::nullopt, false);
    settle();
    EXPECT_FALSE(defaults().contains("selectedVideoDeviceID"));
    EXPECT_EQ(defaults().integerValue("selectedVideoWidth"), 640);
}

TEST_F(ModeActivation, ColourModesFollowTheFormat)
{
    auto p3 = system->addDevice(spec("sim-p3", "Wide",
                                     {format(640, 360, pixelformat::yuyv, {fixedRate(30)},
                                             {CaptureColorSpace::sRGB, CaptureColorSpace::p3D65})}));
    controller->setVideoColorMode(VideoColorMode::displayP3);
    EXPECT_TRUE(takeLog().contains("Color mode Display P3 is unavailable for this format; using Automatic."));
    EXPECT_EQ(controller->effectiveVideoColorMode(), VideoColorMode::automatic);
    EXPECT_EQ(AppPreferences::shared().videoColorMode(), VideoColorMode::displayP3);

    controller->setActiveDevice(p3, p3->formats().front(), std::nullopt, false);
    settle();
    EXPECT_EQ(controller->effectiveVideoColorMode(), VideoColorMode::displayP3);
    EXPECT_EQ(controller->supportedVideoColorModes().size(), 3u);
    EXPECT_EQ(p3->activeColorSpace(), CaptureColorSpace::p3D65);

    controller->setVideoColorMode(VideoColorMode::rec709);
    EXPECT_TRUE(takeLog().contains("Video color mode set to Rec. 709 / sRGB."));
    EXPECT_EQ(p3->activeColorSpace(), CaptureColorSpace::sRGB);

    p3->refuseLock(captureErrorFromErrno(EBUSY));
    controller->setVideoColorMode(VideoColorMode::displayP3);
    // The failed change ends the configuration: the mode is not re-asserted after it.
    EXPECT_EQ(takeLog(), QStringList{"Failed to apply video color mode: Device or resource busy"});
    EXPECT_EQ(controller->effectiveVideoColorMode(), VideoColorMode::rec709);

    p3->refuseLock(std::nullopt);
    controller->setIsRecording(true);
    controller->setVideoColorMode(VideoColorMode::automatic);
    EXPECT_TRUE(takeLog().isEmpty());
    EXPECT_EQ(controller->effectiveVideoColorMode(), VideoColorMode::rec709);
}

TEST_F(ModeActivation, TheGraphIsBuiltOnceAndRebuiltOnRequest)
{
    controller->setupCaptureSession(false);
    settle();
    EXPECT_TRUE(takeLog().isEmpty());
    const auto outputBefore = session().outputs().front();

    controller->setupCaptureSession(true);
    settle();
    EXPECT_EQ(takeLog(), QStringList({"Rebuilding the stalled video capture graph for First.",
                                      "✅ Video input added for device First.", "✅ Video output added for live preview.",
                                      "✅ Capture session started."}));
    EXPECT_NE(session().outputs().front(), outputBefore);
    EXPECT_EQ(controller->captureSessionDiagnostics(),
              "running=true, videoInputs=1, videoOutputs=1, totalInputs=1, totalOutputs=1, preset=preset.high, "
              "expected=640 × 360 @ 30 FPS • MJPG, actual=640 × 360 @ 30 FPS • MJPG, mismatch=no");

    first->failInputCreation(captureErrorFromErrno(EBUSY));
    controller->setupCaptureSession(true);
    settle();
    EXPECT_TRUE(takeLog().contains("❌ Failed to create video input for First: Device or resource busy"));
    EXPECT_FALSE(session().isRunning());
    EXPECT_TRUE(session().inputs().empty());
}

namespace {

struct RecordingOutput : CaptureOutput {
    Kind kind() const override { return Kind::movieFile; }
};

} // namespace

TEST_F(ModeActivation, SessionChangesPutTheChosenModeBackButLeaveARecordingsPreset)
{
    // Someone else changed the device and the preset: the next session change restores both.
    const auto chosen = controller->activeFormat();
    const auto other = first->formats().front();
    ASSERT_NE(chosen, other);
    ASSERT_FALSE(first->lockForConfiguration());
    first->setActiveFormat(other);
    first->setActiveMinFrameDuration(other->frameRateRanges().front().minFrameDuration);
    first->unlockForConfiguration();
    session().setPreset(sessionpreset::size640x480);
    controller->setupCaptureSession(false);
    settle();
    EXPECT_EQ(first->activeFormat(), chosen);
    EXPECT_EQ(first->activeMinFrameDuration(), chosen->frameRateRanges().front().minFrameDuration);
    EXPECT_EQ(session().preset(), sessionpreset::high);
    takeLog();

    // A recording's output fixes the preset: no preset step touches it or reports on it.
    auto third = system->addDevice(spec("sim-3", "Third", {format(1280, 720, pixelformat::yuyv, {fixedRate(30)})}));
    const auto recording = std::make_shared<RecordingOutput>();
    session().addOutput(recording);
    session().setPreset(sessionpreset::size640x480);
    session().refusePreset(sessionpreset::high);
    controller->setActiveDevice(third, third->formats().front(), std::nullopt, false);
    settle();
    EXPECT_EQ(session().preset(), sessionpreset::size640x480);
    EXPECT_EQ(controller->activeDevice(), third);
    for (const auto& line : takeLog())
        EXPECT_FALSE(line.startsWith("Capture session could not set a preset")) << line.toStdString();
    session().removeOutput(recording);
}

TEST_F(ModeActivation, FramesFlowAtTheRateTheDeviceGrants)
{
    first->grantFrameRate(25);
    controller->setActiveDevice(first, first->formats().front(), 60, false);
    settle();
    std::atomic<int> frames{0};
    auto counter = std::make_shared<VideoDataOutput>();
    counter->setFrameHandler([&](const FramePtr&) { ++frames; }, controller->videoOutputQueue());
    session().addOutput(counter);
    run(1.0, 0.01);
    EXPECT_NEAR(frames.load(), 25, 1);
    session().removeOutput(counter);
}

TEST_F(ModeActivation, NumbersStayLocaleFreeUnderAGermanLocale)
{
    vidmira::testing::GermanLocale german;
    auto ntsc = system->addDevice(spec("sim-ntsc", "NTSC", {format(320, 180, pixelformat::yuyv, {fixedRate(29.97)})}));
    controller->setActiveDevice(ntsc, ntsc->formats().front(), 29.97, false);
    settle();
    EXPECT_EQ(metric("⏱️", "Source FPS"), "29.97");
    EXPECT_EQ(ntsc->activeMinFrameDuration(), ntsc->formats().front()->frameRateRanges().front().minFrameDuration);
    EXPECT_DOUBLE_EQ(defaults().doubleValue("selectedVideoFrameRate"), 29.97);
    EXPECT_EQ(failure(ntsc, ntsc->formats().front(), 59.94).localizedDescription(),
              "59.94 FPS is not supported by the selected format.");
}

// A frame of the device just left that still waits on the video-output queue when the mode
// changes must not become the new mode's newest frame.
TEST_F(ModeActivation, AFrameOfTheOldDeviceStillQueuedIsNotTakenForTheNewOnes)
{
    first->setPainter(solidColor(0x0000ffff));
    second->setPainter(solidColor(0x00ff00ff));
    controller->setActiveDevice(first, first->formats().front(), 30, false);
    settle();
    run(0.2, 0.01);
    ASSERT_TRUE(controller->latestCapturedFrame());

    std::promise<void> release;
    controller->videoOutputQueue()->async(
        [held = release.get_future().share()] { held.wait_for(std::chrono::seconds(10)); });
    clock.advance(0.05);
    system->flushFrames(); // one frame of the first device now waits behind the held queue
    // Lets the queue go once the newest frame has been cleared, or after a second when the
    // clear itself waits for the queue.
    std::thread releaser([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (controller->latestCapturedFrame() && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        release.set_value();
    });
    controller->setActiveDevice(second, second->formats().front(), 30, false);
    releaser.join();
    settle();
    const auto frame = controller->latestCapturedFrame();
    if (frame) {
        EXPECT_EQ(frame->plane(0)[1], 0xff) << "the newest frame is the second device's";
    }
}
