/*
 * Exercises a DeviceObj against a simulated capture system, from construction through registering
 * a display to termination. Several tests build the controller by hand, so that nothing is
 * discovered until the test asks for it, while others use the fixture's start(). Some of the
 * controller's work is queued, so tests usually call settle() before they look at the log, the
 * session or the fake display. The controller shares the system and AppPreferences::shared() with
 * the test, which can change either one behind its back to see how it responds.
 */
#include "tests/support/CaptureScenario.h"
#include "tests/fakes/FakeDisplayViewController.h"

#include <thread>

using namespace vidmira;
using namespace vidmira::platform;
using namespace vidmira::platform::simulated;
using vidmira::testing::CaptureScenario;
using vidmira::testing::FakeDisplayViewController;

class DeviceObjCore : public CaptureScenario {};

TEST_F(DeviceObjCore, StartsFromThePreferencesWithoutDiscovering)
{
    // Both preferences are set before the controller is built, because the checks below are about
    // what its constructor reads.
    AppPreferences::shared().setVideoColorMode(VideoColorMode::displayP3);
    AppPreferences::shared().setShowAllVideoFrameRates(true);
    controller = std::make_unique<DeviceObj>(system, AppPreferences::shared());
    EXPECT_EQ(controller->videoColorMode(), VideoColorMode::displayP3);
    EXPECT_TRUE(controller->showAllVideoFrameRates());
    EXPECT_FALSE(controller->alwaysUseBestVideoMode());
    // The chosen mode and the effective one differ here: displayP3 is remembered, but without an
    // active device the supported set holds automatic alone, and that is what takes effect.
    EXPECT_EQ(controller->effectiveVideoColorMode(), VideoColorMode::automatic);
    EXPECT_EQ(controller->supportedVideoColorModes(), VideoColorModeSet{VideoColorMode::automatic});
    EXPECT_DOUBLE_EQ(controller->currentSourceFPS(), 30.0);
    EXPECT_DOUBLE_EQ(controller->activeFrameRate(), 30.0);
    EXPECT_FALSE(controller->hasInitializedDevices());
    EXPECT_FALSE(controller->mainWindowReady());
    settle();
    EXPECT_TRUE(takeLog().isEmpty());
    // A session already exists at this point, so front() is valid, but no input has been added to
    // it.
    EXPECT_TRUE(system->sessions().front()->inputs().empty());
}

TEST_F(DeviceObjCore, PropertiesNotifyAndWriteBackToThePreferences)
{
    controller = std::make_unique<DeviceObj>(system, AppPreferences::shared());
    int bestChanges = 0;
    QObject::connect(controller.get(), &DeviceObj::alwaysUseBestVideoModeChanged, [&] { ++bestChanges; });
    // Setting by name goes through Qt's meta-object. A name that was not declared would merely
    // create a dynamic property, and neither the signal nor the preference would change.
    controller->setProperty("alwaysUseBestVideoMode", true);
    EXPECT_EQ(bestChanges, 1);
    EXPECT_TRUE(AppPreferences::shared().alwaysUseBestVideoMode());
    controller->setIsAudioEnabled(true);
    EXPECT_TRUE(AppPreferences::shared().audioEnabled());
    // Reading an undeclared property gives an invalid QVariant, which converts to 0.0, so 30.0
    // also shows that the property is declared.
    EXPECT_EQ(controller->property("currentSourceFPS").toDouble(), 30.0);

    // Another writer changes the preferences; assigning the controller's unchanged value
    // writes back only for the settings that write on every assignment.
    AppPreferences::shared().setShowAllVideoFrameRates(true);
    AppPreferences::shared().setAudioEnabled(false);
    controller->setShowAllVideoFrameRates(false);
    controller->setIsAudioEnabled(true);
    // The first setting keeps the other writer's true, so the repeated false was dropped. Audio
    // went back from false to true, so its repeated value was written.
    EXPECT_TRUE(AppPreferences::shared().showAllVideoFrameRates());
    EXPECT_TRUE(AppPreferences::shared().audioEnabled());
    // Without an active device the best-mode switch has nothing to reconcile.
    settle();
    EXPECT_TRUE(takeLog().isEmpty());
}

TEST_F(DeviceObjCore, MicrophoneRefusalTurnsAudioOff)
{
    // The controller has to start with audio wanted but refused, so both are set before start().
    // The refusal must then clear its own flag as well as the stored preference.
    AppPreferences::shared().setAudioEnabled(true);
    system->setAuthorization(MediaType::audio, CaptureAuthorization::denied);
    start();
    EXPECT_EQ(controller->hasAudioPermission(), CaptureAuthorization::denied);
    EXPECT_FALSE(controller->isAudioEnabled());
    EXPECT_FALSE(AppPreferences::shared().audioEnabled());
    // value(0) gives an empty string when the log is empty, so a missing message fails the
    // comparison instead of reading out of range.
    EXPECT_EQ(takeLog().value(0), "🔇 Microphone permission denied / restricted. Audio features will be disabled.");
}

TEST_F(DeviceObjCore, RegisteringTheViewControllerStartsDiscoveryOnce)
{
    system->addDevice(spec("sim-1", "Sim Capture", usualFormats()));
    controller = std::make_unique<DeviceObj>(system, AppPreferences::shared());
    auto display = std::make_shared<FakeDisplayViewController>();
    controller->setViewController(display);
    // Registering the same display again must neither initialise the devices nor log the
    // assignment a second time.
    controller->setViewController(display);
    settle();
    const auto log = takeLog();
    EXPECT_EQ(log.count(QStringLiteral("📡 Initializing devices...")), 1);
    // The message goes on with an address that changes from run to run, so it is matched only up
    // to the 0x.
    EXPECT_EQ(log.filter("✅ ViewController successfully assigned and retained: DisplayViewController(0x").size(), 1);
    EXPECT_TRUE(controller->mainWindowReady());

    auto other = std::make_shared<FakeDisplayViewController>();
    // The lambda copies the shared pointer, so the first display stays alive and counts as the
    // active window until the lookup is replaced.
    controller->setDisplayWindowLookup([display] { return display; });
    controller->setViewController(other);
    EXPECT_EQ(takeLog(), QStringList{"Ignoring non-display ViewController registration while the display window is active."});

    // Without a display window another one is taken, and initialisation does not run again.
    controller->setDisplayWindowLookup(nullptr);
    controller->setViewController(other);
    settle();
    const auto later = takeLog();
    ASSERT_EQ(later.size(), 1) << later.join('\n').toStdString();
    EXPECT_TRUE(later.front().startsWith("✅ ViewController successfully assigned and retained: "));
}

TEST_F(DeviceObjCore, MessagesGoToTheDisplayOrBeep)
{
    controller = std::make_unique<DeviceObj>(system, AppPreferences::shared());
    int beeps = 0;
    controller->setBeepHandler([&] { ++beeps; });
    controller->presentDisplayMessage("nobody to show it");
    settle();
    EXPECT_EQ(beeps, 1);

    auto display = std::make_shared<FakeDisplayViewController>();
    controller->setViewController(display);
    // join() ensures that the call has returned before settle() runs. The message must still
    // arrive on the main thread, which messagesOnMainThread checks below.
    std::thread([&] { controller->presentDisplayMessage("from elsewhere"); }).join();
    settle();
    ASSERT_EQ(display->messages.size(), 1u);
    EXPECT_EQ(display->messages.front().first, "from elsewhere");
    // The call passes only a text, so this second value is supplied on the controller's side.
    EXPECT_DOUBLE_EQ(display->messages.front().second, 2.2);
    EXPECT_TRUE(display->messagesOnMainThread);

    // The controller holds the display weakly.
    display.reset();
    // The test held the last strong reference, so the display is gone by now and the message ends
    // in a second beep.
    controller->presentDisplayMessage("gone");
    settle();
    EXPECT_EQ(beeps, 2);
}

TEST_F(DeviceObjCore, TerminationStopsTheSessionAndCompletesOnce)
{
    system->addDevice(spec("sim-1", "Sim Capture", usualFormats()));
    start();
    run(0.5);
    // The later check that termination drops the frame means something only if there was one to
    // drop.
    ASSERT_TRUE(controller->latestCapturedFrame());
    auto display = std::make_shared<FakeDisplayViewController>();
    controller->setViewController(display);
    system->unplug("sim-1"); // leaves a pending refresh that termination cancels
    settle();

    int completions = 0;
    int secondCompletions = 0;
    controller->prepareForTermination([&] { ++completions; });
    // This second request comes before the first has completed; its callback is dropped, not
    // queued or called as well.
    controller->prepareForTermination([&] { ++secondCompletions; });
    // The shutdown's waits run on a real thread: give it every chance to finish.
    for (int i = 0; i < 5000 && completions == 0; ++i) {
        // Yielding lets the shutdown thread get on, and settle() runs whatever it has posted back.
        // The loop is bounded, so a shutdown that hangs fails the checks below instead of blocking
        // the run.
        std::this_thread::yield();
        settle();
    }
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(secondCompletions, 0);
    EXPECT_EQ(display->terminations, 1);
    EXPECT_FALSE(system->sessions().front()->isRunning());
    EXPECT_FALSE(controller->latestCapturedFrame());
    // Emptying the log and letting time pass gives the refresh left by the unplug a chance to show
    // itself if it is still pending.
    takeLog();
    run(4.0);
    EXPECT_FALSE(takeLog().contains("Video device sim-1 did not reconnect; refreshing capture devices."));
}

TEST_F(DeviceObjCore, WithoutADeviceTheGraphStaysEmpty)
{
    controller = std::make_unique<DeviceObj>(system, AppPreferences::shared());
    // Before any setup the counts are all zero, and an expected and an actual mode that are both
    // none do not make a mismatch.
    EXPECT_EQ(controller->captureSessionDiagnostics(),
              "running=false, videoInputs=0, videoOutputs=0, totalInputs=0, totalOutputs=0, preset=preset.high, "
              "expected=none, actual=none, mismatch=no");
    controller->setupCaptureSession(false);
    settle();
    EXPECT_EQ(takeLog(), QStringList{"🚨 No active device available; capture setup will resume when one connects."});
    EXPECT_FALSE(system->sessions().front()->isRunning());
}
