// The sound inputs through the capture controller on a PulseAudio daemon of the test's own
// that stops and starts again, as a user's sound server restarts.
#include "tests/support/CaptureScenario.h"

#include "platform/audio/pulse/PulseAudioSystem.h"
#include "tests/platform/audio/TestSoundServer.h"

namespace vidmira::testing {
namespace {

// Uses the real PulseAudio backend with a private daemon, so the test can take the server away
// without touching the user's own.
class SoundServerRestart : public CaptureScenario {
protected:
    TestSoundServer server;
    void SetUp() override
    {
        CaptureScenario::SetUp();
        // A fatal failure in SetUp() keeps the test body from running, so the body can rely on a
        // running server.
        ASSERT_TRUE(server.started()) << "pulseaudio could not be started: " << server.failure();
    }
};

TEST_F(SoundServerRestart, TheListAndThePassThroughComeBackOnTheirOwn)
{
    AppPreferences::shared().setAudioEnabled(true);
    controller = std::make_unique<DeviceObj>(system, AppPreferences::shared());
    controller->setAudioSystem(std::make_shared<platform::pulse::PulseAudioSystem>(server.address()));
    controller->initializeDevices(true);
    settle();
    auto& engine = *controller;
    const auto sine = std::find_if(engine.audioInputDevices().begin(), engine.audioInputDevices().end(),
                                   [](const AudioInputDevice& input) { return input.uid == "testsine"; });
    // Must be fatal, since the iterator is dereferenced next.
    ASSERT_NE(sine, engine.audioInputDevices().end());
    engine.setSelectedAudioInput(*sine);
    settle();
    ASSERT_EQ(metric("🔊", "Audio Playback"), "Ready") << takeLog().join('\n').toStdString();
    takeLog();

    server.stop();
    // The loss is noticed by the backend in its own time, so the test waits for the metric and
    // does not expect it after one settle().
    EXPECT_TRUE(settleUntil([&] { return metric("🔊", "Audio Playback") == "Disabled"; }))
        << takeLog().join('\n').toStdString();
    EXPECT_TRUE(engine.selectedAudioInput()) << "a server that went away is no unplugged input";
    EXPECT_TRUE(engine.isAudioEnabled());

    // Nothing is selected or switched on again after this; the kept selection and setting are what
    // playback resumes from.
    ASSERT_TRUE(server.start()) << server.failure();
    EXPECT_TRUE(settleUntil([&] { return metric("🔊", "Audio Playback") == "Ready"; }))
        << takeLog().join('\n').toStdString();
    EXPECT_TRUE(engine.activeAudioPassthroughDeviceID());
    // Fatal, because the next line reads through the optional.
    ASSERT_TRUE(engine.selectedAudioInput());
    EXPECT_EQ(engine.selectedAudioInput()->uid, "testsine");
    const auto& inputs = engine.audioInputDevices();
    EXPECT_TRUE(std::any_of(inputs.begin(), inputs.end(), [](const AudioInputDevice& input) { return input.uid == "testsine"; }));
    // Ends the controller while the daemon still exists. `server` belongs to this derived fixture
    // and is destroyed before the members of the base class.
    controller.reset();
}

} // namespace
} // namespace vidmira::testing
