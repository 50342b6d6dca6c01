// The sound inputs on a simulated sound server, through the capture controller.
#include "tests/support/CaptureScenario.h"

#include "platform/audio/simulated/SimulatedAudioSystem.h"
#include "platform/video/simulated/SimulatedCaptureSession.h"

namespace vidmira::testing {
namespace {

using platform::CaptureAuthorization;
using platform::MediaType;
using platform::simulated::SimulatedAudioSystem;

// Runs the controller against a simulated sound server that the test keeps a handle on: it scripts
// devices, answers and failures there while the controller is running, and reads back what was
// started.
class AudioInputs : public CaptureScenario {
protected:
    std::shared_ptr<SimulatedAudioSystem> audio = std::make_shared<SimulatedAudioSystem>();

    // The audio system goes in before initializeDevices(), since the first list and a restored
    // input are expected as soon as this returns. Devices, permission and preferences for the
    // launch must be set up before the call. The returned reference is good until `controller` is
    // reset or replaced.
    DeviceObj& launch()
    {
        controller = std::make_unique<DeviceObj>(system, AppPreferences::shared());
        controller->setAudioSystem(audio);
        controller->initializeDevices(true);
        settle();
        return *controller;
    }
    // Audio on, one input "Capture Audio" (id 5, uid "cap") selected and played through.
    DeviceObj& launchPlaying()
    {
        // With the preference on before launch, choosing the input is the step that starts the
        // pass-through.
        AppPreferences::shared().setAudioEnabled(true);
        audio->setDevices({SimulatedAudioSystem::input(5, "cap", "Capture Audio")});
        auto& engine = launch();
        engine.setSelectedAudioInput(engine.audioInputDevices().front());
        settle();
        return engine;
    }
    // A missing key gives std::nullopt and not an empty string, so a test can tell a forgotten
    // input from one saved with a blank UID.
    std::optional<QString> savedUID()
    {
        if (!defaults().contains("selectedAudioDeviceUID"))
            return std::nullopt;
        return defaults().value("selectedAudioDeviceUID").toString();
    }
};

TEST_F(AudioInputs, ASavedInputIsRestoredAtLaunchAndPlayedThrough)
{
    // The store is filled first and then installed, before launch() hands the shared preferences
    // to the new controller. Setting the values after launch would test a change, not a restore.
    auto store = makeMemoryPreferencesStore();
    store->setValue("selectedAudioDeviceUID", QString("cap"));
    store->setValue("audioEnabled", true);
    AppPreferences::installSharedForTesting(std::move(store));
    // The saved input is second in the list, so restoring whatever comes first would select id 3
    // and fail.
    audio->setDevices({SimulatedAudioSystem::input(3, "mic-1", "Webcam Mic", 1),
                       SimulatedAudioSystem::input(5, "cap", "Capture Audio")});
    auto& engine = launch();
    const auto log = takeLog();
    EXPECT_EQ(engine.audioInputDevices().size(), 2u);
    ASSERT_TRUE(engine.selectedAudioInput());
    EXPECT_EQ(engine.selectedAudioInput()->id, 5u);
    EXPECT_EQ(engine.activeAudioPassthroughDeviceID(), 5u);
    EXPECT_EQ(audio->lastPassThroughUID(), "cap");
    // The restore message comes after the pass-through messages: selecting the input already
    // starts playback, and the restore is reported once that is done.
    EXPECT_TRUE(containsInOrder(log, {"🔊 Found 2 PulseAudio device(s)", "🔈 Audio permissions granted.",
                                      "🎤 Starting audio preview passthrough from: Capture Audio",
                                      "✅ Audio passthrough is ready without changing the system input device.",
                                      "Restored audio input: Capture Audio."}))
        << log.join('\n').toStdString();
    EXPECT_EQ(metric("🔊", "Audio Playback"), "Ready");
    EXPECT_EQ(metric("🔊", "Audio Device"), "Capture Audio");
    EXPECT_EQ(metric("🔈", "Audio Enabled"), "Yes");

    // Reconciling again leaves the running pass-through alone.
    engine.updateAudioPassthroughState();
    // The permission is checked and logged again, but no start or stop line may follow, and the
    // count stays at one pass-through.
    EXPECT_EQ(takeLog(), QStringList{"🔈 Audio permissions granted."});
    EXPECT_EQ(audio->runningPassThroughs(), 1);
}

TEST_F(AudioInputs, ListChangesKeepReplaceOrDisconnectTheSelection)
{
    auto& engine = launchPlaying();
    EXPECT_EQ(engine.activeAudioPassthroughDeviceID(), 5u);
    takeLog();

    // Same id, new name: the selection keeps its old value.
    audio->setDevices({SimulatedAudioSystem::input(5, "cap", "Renamed")});
    settle();
    EXPECT_EQ(engine.selectedAudioInput()->name, "Capture Audio");

    // The device comes back under a new id: replaced, and the pass-through follows it.
    audio->setDevices({SimulatedAudioSystem::input(9, "cap", "Capture Audio")});
    // The UID "cap" links id 9 to the old id 5. The count of 1 further down shows that the old
    // pass-through ended when the new one started; a leftover would make it 2.
    settle();
    EXPECT_EQ(engine.selectedAudioInput()->id, 9u);
    EXPECT_EQ(engine.activeAudioPassthroughDeviceID(), 9u);
    EXPECT_TRUE(takeLog().contains("🔄 Replaced stale PulseAudio device object for Capture Audio."));
    EXPECT_EQ(audio->runningPassThroughs(), 1);

    // Unplugged: audio off, the saved input forgotten, so it does not come back by itself.
    audio->setDevices({SimulatedAudioSystem::input(2, "other", "Other")});
    settle();
    EXPECT_TRUE(takeLog().contains("🔌 Selected audio input disconnected: Capture Audio"));
    EXPECT_FALSE(engine.selectedAudioInput());
    EXPECT_FALSE(engine.isAudioEnabled());
    EXPECT_FALSE(AppPreferences::shared().audioEnabled());
    EXPECT_FALSE(savedUID());
    EXPECT_EQ(audio->runningPassThroughs(), 0);
    EXPECT_EQ(metric("🔊", "Audio Playback"), "Disabled");
    // The same id and UID as before are listed again, yet with no saved UID there is nothing to
    // restore from.
    audio->setDevices({SimulatedAudioSystem::input(9, "cap", "Capture Audio")});
    settle();
    EXPECT_FALSE(engine.selectedAudioInput());
}

TEST_F(AudioInputs, AnEmptyListDisconnects)
{
    // Audio is not switched on in this test, so the disconnect has to work for a selection that is
    // not being played.
    audio->setDevices({SimulatedAudioSystem::input(5, "cap", "Capture Audio")});
    auto& engine = launch();
    engine.setSelectedAudioInput(engine.audioInputDevices().front());
    audio->setDevices({});
    settle();
    EXPECT_FALSE(engine.selectedAudioInput());
    EXPECT_TRUE(takeLog().contains("🔌 Selected audio input disconnected: Capture Audio"));
}

TEST_F(AudioInputs, ThePermissionIsReconciledInEveryState)
{
    // A row gives the permission found at launch, the scripted answer to a request, and what must
    // hold once audio is switched on.
    struct Case {
        const char* name;
        CaptureAuthorization atLaunch;
        std::optional<bool> answer; // what the request answers, when one is made
        QStringList log;            // after turning audio on
        bool enabledAfter;
        bool running;
        int requests;
    };
    // A refusal given as an answer switches audio back off, and so does an unknown state. A state
    // that was already denied or restricted leaves the setting on and just keeps the pass-through
    // from running. In the granted-on-request row the permission line is expected twice, and a
    // request is counted solely in the two notDetermined rows.
    const Case cases[] = {
        {"authorised", CaptureAuthorization::authorized, std::nullopt,
         {"🔈 Audio permissions granted.", "🎤 Starting audio preview passthrough from: Capture Audio",
          "✅ Audio passthrough is ready without changing the system input device."},
         true, true, 0},
        {"not asked yet, then granted", CaptureAuthorization::notDetermined, true,
         {"🔈 Audio permissions granted.", "🔈 Audio permissions granted.",
          "🎤 Starting audio preview passthrough from: Capture Audio",
          "✅ Audio passthrough is ready without changing the system input device."},
         true, true, 1},
        {"not asked yet, then refused", CaptureAuthorization::notDetermined, false, {"🔈 Audio permissions denied."},
         false, false, 1},
        {"denied since launch", CaptureAuthorization::denied, std::nullopt, {"🔈 Audio permissions denied."}, true,
         false, 0},
        {"restricted since launch", CaptureAuthorization::restricted, std::nullopt, {"🔈 Audio permissions denied."},
         true, false, 0},
        {"an unknown state", static_cast<CaptureAuthorization>(7), std::nullopt,
         {"🔈 Audio permissions unavailable due to an unknown authorization state."}, false, false, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The old controller goes first, before the preferences and the audio system it was built
        // with are replaced. Fresh ones keep the request count and the saved settings of one row
        // out of the next.
        controller.reset();
        AppPreferences::installSharedForTesting(makeMemoryPreferencesStore());
        audio = std::make_shared<SimulatedAudioSystem>();
        audio->answerAccessWith(test.answer);
        audio->setDevices({SimulatedAudioSystem::input(5, "cap", "Capture Audio")});
        system->setAuthorization(MediaType::audio, test.atLaunch);
        auto& engine = launch();
        // The input is chosen while audio is still off and the log is then emptied, so the
        // expected lines come from the switch alone.
        engine.setSelectedAudioInput(engine.audioInputDevices().front());
        settle();
        takeLog();
        engine.setIsAudioEnabled(true);
        settle();
        EXPECT_EQ(takeLog(), test.log);
        EXPECT_EQ(engine.isAudioEnabled(), test.enabledAfter);
        // The saved preference has to follow the controller's state, including when a refusal
        // turns it back off.
        EXPECT_EQ(AppPreferences::shared().audioEnabled(), test.enabledAfter);
        EXPECT_EQ(audio->runningPassThroughs(), test.running ? 1 : 0);
        EXPECT_EQ(audio->accessRequests(), test.requests);
    }
}

TEST_F(AudioInputs, WhileThePermissionIsAskedNothingStartsOrStops)
{
    // With no scripted answer the request stays open until answerPendingRequest() is called, which
    // gives the test time to look at the state in between.
    audio->answerAccessWith(std::nullopt);
    system->setAuthorization(MediaType::audio, CaptureAuthorization::notDetermined);
    audio->setDevices({SimulatedAudioSystem::input(5, "cap", "Capture Audio")});
    auto& engine = launch();
    engine.setSelectedAudioInput(engine.audioInputDevices().front());
    // The metric is compared with its own earlier value, because the point is that it does not
    // change while the request is open, whatever it says.
    const auto before = metric("🔊", "Audio Playback");
    engine.setIsAudioEnabled(true);
    settle();
    EXPECT_EQ(audio->runningPassThroughs(), 0);
    EXPECT_EQ(metric("🔊", "Audio Playback"), before);
    // The answer alone must be enough to start playback; the test neither switches audio on again
    // nor selects the input again.
    audio->answerPendingRequest(true);
    settle();
    EXPECT_EQ(engine.hasAudioPermission(), CaptureAuthorization::authorized);
    EXPECT_EQ(audio->runningPassThroughs(), 1);
}

TEST_F(AudioInputs, FailuresToStartLeaveEverythingAsItWasOrSayRejected)
{
    AppPreferences::shared().setAudioEnabled(true);
    audio->setDevices({SimulatedAudioSystem::input(5, "cap", "Capture Audio")});
    auto& engine = launch();
    // Kept as a copy, so the same input can be selected again after others have been tried.
    const auto input = engine.audioInputDevices().front();
    takeLog();

    audio->failPassThroughStart("no such source");
    engine.setSelectedAudioInput(input);
    settle();
    EXPECT_EQ(takeLog().last(), "❌ Failed to configure audio passthrough: no such source");
    EXPECT_FALSE(engine.activeAudioPassthroughDeviceID());
    // The scripted failure is lifted here, so that the next steps fail for their own reasons.
    audio->failPassThroughStart(std::nullopt);

    // Neither the id 77 nor the UID and name are known to the server, so the lookup fails before
    // any start is tried.
    engine.setSelectedAudioInput(AudioInputDevice{77, "Vanished", QString("gone"), false});
    settle();
    EXPECT_EQ(takeLog().last(), "❌ PulseAudio source not found for selected audio input: Vanished");

    // There is no settle() before the check: the aggregate device is turned away within the setter
    // call itself.
    engine.setSelectedAudioInput(AudioInputDevice{78, "CADefaultDeviceAggregate-3", QString("agg"), false});
    EXPECT_EQ(takeLog().last(), "🛑 Skipping aggregate audio device notification: CADefaultDeviceAggregate-3 [78]");

    // Here the source is found, but the capture session refuses the output. This is the case that
    // shows "Rejected", and nothing may be left running behind it.
    system->sessions().front()->refuseOutputs(true);
    engine.setSelectedAudioInput(input);
    settle();
    EXPECT_EQ(takeLog().last(), "❌ Capture session rejected audio passthrough for Capture Audio.");
    EXPECT_EQ(metric("🔊", "Audio Playback"), "Rejected");
    EXPECT_EQ(audio->runningPassThroughs(), 0);
    EXPECT_FALSE(engine.activeAudioPassthroughDeviceID());
}

TEST_F(AudioInputs, AFailedStreamTakesThePassThroughDown)
{
    auto& engine = launchPlaying();
    ASSERT_EQ(metric("🔊", "Audio Playback"), "Ready");
    takeLog();
    audio->failRunningPassThroughs("Connection terminated");
    settle();
    // The whole log is compared, so a restart attempt straight after the failure would show up as
    // extra lines and fail the test.
    EXPECT_EQ(takeLog(), QStringList({"❌ Audio passthrough failed: Connection terminated", "🔇 Audio passthrough stopped."}));
    EXPECT_EQ(metric("🔊", "Audio Playback"), "Disabled");
    EXPECT_FALSE(engine.activeAudioPassthroughDeviceID());
}

TEST_F(AudioInputs, MutingStopsAndTheListCanFail)
{
    auto& engine = launchPlaying();
    takeLog();
    // Muting works within the call, which is why the checks follow without settle().
    engine.toggleAudioMute();
    EXPECT_FALSE(engine.isAudioEnabled());
    EXPECT_EQ(takeLog(), QStringList{"🔇 Audio passthrough stopped."});
    EXPECT_EQ(metric("🔈", "Audio Enabled"), "No");

    audio->failListing(platform::AudioListFailure::sizeUnreadable);
    engine.refreshAudioInputDevices();
    audio->failListing(platform::AudioListFailure::listUnreadable);
    engine.refreshAudioInputDevices();
    audio->failListing(platform::AudioListFailure::noAnswer);
    engine.refreshAudioInputDevices();
    settle();
    // Three refreshes give four lines: the unanswered one logs its own line and then the size line
    // again.
    EXPECT_EQ(takeLog(), QStringList({"❌ Failed to get audio device data size", "❌ Failed to get audio devices",
                                      "❌ The sound server did not answer within 2 s.",
                                      "❌ Failed to get audio device data size"}));
    // A list that could not be read is not an empty list. The earlier input stays, whereas an
    // empty list would disconnect the selection.
    EXPECT_EQ(engine.audioInputDevices().size(), 1u);

    // Starting the pass-through asks for the list too.
    engine.toggleAudioMute();
    settle();
    EXPECT_EQ(takeLog(), QStringList({"🔈 Audio permissions granted.", "🎤 Starting audio preview passthrough from: Capture Audio",
                                      "❌ The sound server did not answer within 2 s.",
                                      "❌ PulseAudio source not found for selected audio input: Capture Audio"}));
}

TEST_F(AudioInputs, APassThroughTheServerTookDownComesBackWithTheServersNextList)
{
    auto& engine = launchPlaying();
    audio->failRunningPassThroughs("Connection terminated");
    settle();
    ASSERT_EQ(audio->runningPassThroughs(), 0);
    takeLog();

    // The list is the same as before, with the same id and UID. Its arrival is what brings the
    // pass-through back, not a difference in it.
    audio->setDevices({SimulatedAudioSystem::input(5, "cap", "Capture Audio")});
    settle();
    EXPECT_EQ(audio->runningPassThroughs(), 1);
    EXPECT_EQ(engine.activeAudioPassthroughDeviceID(), 5u);
    EXPECT_EQ(metric("🔊", "Audio Playback"), "Ready");
    EXPECT_TRUE(takeLog().contains("✅ Audio passthrough is ready without changing the system input device."));

    // Only a pass-through the server took down comes back: one that could not start waits
    // for the user, as before.
    engine.toggleAudioMute();
    audio->failPassThroughStart("no such source");
    engine.toggleAudioMute();
    settle();
    ASSERT_EQ(audio->runningPassThroughs(), 0);
    takeLog();
    // The start would succeed from here on, so a count of 0 after the new list proves that none
    // was tried.
    audio->failPassThroughStart(std::nullopt);
    audio->setDevices({SimulatedAudioSystem::input(5, "cap", "Capture Audio")});
    settle();
    EXPECT_EQ(audio->runningPassThroughs(), 0);
    EXPECT_FALSE(takeLog().contains("🎤 Starting audio preview passthrough from: Capture Audio"));
}

TEST_F(AudioInputs, QuittingStopsThePassThrough)
{
    auto& engine = launchPlaying();
    takeLog();
    bool ended = false;
    // The end is reported through a callback that may come later, so the test runs the loop until
    // the flag is set. The lambda refers to the local flag, which has to outlive the call.
    engine.prepareForTermination([&] { ended = true; });
    EXPECT_TRUE(settleUntil([&] { return ended; }));
    EXPECT_EQ(audio->runningPassThroughs(), 0);
    EXPECT_FALSE(takeLog().contains("🔇 Audio passthrough stopped.")) << "termination stops it without a word";
    EXPECT_EQ(metric("🔊", "Audio Playback"), "Disabled");
}

} // namespace
} // namespace vidmira::testing
