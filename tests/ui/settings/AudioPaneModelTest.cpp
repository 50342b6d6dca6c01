/*
 * Checks how the audio settings pane turns state into what it shows, and how a choice made there
 * reaches the capture controller. The AudioPaneViewTest cases fill an AudioPaneState by hand and
 * compare what audioPaneView() makes of it, with no controller involved. The
 * AudioPaneControllerTest cases run a DeviceObj over simulated inputs: chooseAudioInput() changes
 * it, settle() lets the change take effect, and view() then reads a new state. Stored preferences
 * are checked beside the controller where a choice must be saved.
 */
#include "ui/settings/AudioPaneModel.h"

#include "platform/audio/simulated/SimulatedAudioSystem.h"
#include "tests/support/CaptureScenario.h"

#include <gtest/gtest.h>

namespace vidmira::ui {
namespace {

using platform::CaptureAuthorization;

// A true last field marks an input that the list leaves out by default, so of these three this one
// alone is listed without being asked for or selected.
const AudioInputDevice capture{7, QStringLiteral("USB Capture Audio"), QStringLiteral("usb-capture"), false};
const AudioInputDevice headsetMic{8, QStringLiteral("Headset Mic"), QStringLiteral("headset"), true};
// Has no UID, so its tag has to be built from the number 73.
const AudioInputDevice monoLine{73, QStringLiteral("Line In"), std::nullopt, true};

AudioPaneState threeInputs()
{
    AudioPaneState state;
    state.audioInputDevices = {capture, headsetMic, monoLine};
    state.hasAudioPermission = CaptureAuthorization::authorized;
    return state;
}

QStringList titles(const PickerItems& items)
{
    QStringList out;
    for (const PickerItem& item : items)
        out << item.title;
    return out;
}

TEST(AudioPaneViewTest, TagsAreTheUidElseTheIndex)
{
    EXPECT_EQ(audioInputTag(capture), "usb-capture");
    // The 73 is the device's own first field, not its position in a list, so the tag does not
    // depend on which other inputs are present.
    EXPECT_EQ(audioInputTag(monoLine), "coreaudio:73");
}

TEST(AudioPaneViewTest, MicrophonesAndMonoInputsOnlyWhenAskedForOrInUse)
{
    struct Case {
        const char* name;
        bool showHidden;
        OptionalAudioInputDevice selected;
        QStringList listed;
        // An engaged value names the tag of the selected item, and QString() is the tag of None;
        // nullopt means that no item is selected at all.
        std::optional<QString> selection;
    };
    // Selecting a hidden input brings back that input alone: with headsetMic in use, Line In stays
    // out of the list.
    const Case cases[] = {
        {"hidden", false, std::nullopt, {"None", "USB Capture Audio"}, QString()},
        {"shown", true, std::nullopt, {"None", "USB Capture Audio", "Headset Mic", "Line In"}, QString()},
        {"selected microphone stays", false, headsetMic, {"None", "USB Capture Audio", "Headset Mic"}, "headset"},
        {"selected input without uid", false, monoLine, {"None", "USB Capture Audio", "Line In"}, "coreaudio:73"},
    };
    for (const Case& c : cases) {
        AudioPaneState state = threeInputs();
        state.showHiddenAudioDevices = c.showHidden;
        state.selectedAudioInput = c.selected;
        const AudioPaneView view = audioPaneView(state);
        EXPECT_EQ(titles(view.inputItems), c.listed) << c.name;
        // None has to stay first whatever is hidden, since it is the way to clear the input.
        EXPECT_EQ(view.inputItems.front().tag, QString()) << c.name;
        EXPECT_EQ(view.inputSelection, c.selection) << c.name;
        EXPECT_EQ(view.showHiddenAudioDevices, c.showHidden) << c.name;
    }
    // A selected input that the list no longer has (it is being replaced): no item is selected.
    AudioPaneState state = threeInputs();
    // UID "gone" matches none of the three listed inputs. The answer must differ from QString(),
    // which would claim that None is selected.
    state.selectedAudioInput = AudioInputDevice{9, "Gone", QStringLiteral("gone"), false};
    EXPECT_EQ(audioPaneView(state).inputSelection, std::nullopt);
}

TEST(AudioPaneViewTest, PlaybackNeedsAnInputAndNoRecording)
{
    struct Case {
        OptionalAudioInputDevice selected;
        bool recording;
        bool pickerEnabled, playEnabled, refreshEnabled;
    };
    // Without an input just the play switch is disabled; recording disables the picker and refresh
    // as well, even with an input selected.
    const Case cases[] = {
        {std::nullopt, false, true, false, true},
        {capture, false, true, true, true},
        {capture, true, false, false, false},
    };
    for (const Case& c : cases) {
        AudioPaneState state = threeInputs();
        state.selectedAudioInput = c.selected;
        state.isRecording = c.recording;
        state.isAudioEnabled = true;
        const AudioPaneView view = audioPaneView(state);
        SCOPED_TRACE(::testing::Message() << "selected " << c.selected.has_value() << ", recording " << c.recording);
        EXPECT_EQ(view.inputPickerEnabled, c.pickerEnabled);
        EXPECT_EQ(view.playAudioEnabled, c.playEnabled);
        EXPECT_EQ(view.refreshEnabled, c.refreshEnabled);
        // The switch keeps showing the stored value while it is disabled, as in the first and
        // third cases.
        EXPECT_TRUE(view.playAudio);
    }
}

TEST(AudioPaneViewTest, MicrophoneAccessTextsAndThePrivacyButton)
{
    struct Case {
        std::optional<CaptureAuthorization> permission;
        const char* text;
        bool button;
    };
    // A permission never read and one not yet determined look the same. The privacy button appears
    // for the two refusals, restricted and denied.
    const Case cases[] = {
        {std::nullopt, "Not requested", false},
        {CaptureAuthorization::notDetermined, "Not requested", false},
        {CaptureAuthorization::restricted, "Restricted", true},
        {CaptureAuthorization::denied, "Denied", true},
        {CaptureAuthorization::authorized, "Allowed", false},
    };
    for (const Case& c : cases) {
        AudioPaneState state;
        state.hasAudioPermission = c.permission;
        const AudioPaneView view = audioPaneView(state);
        EXPECT_EQ(view.microphoneAccess, QString::fromLatin1(c.text));
        EXPECT_EQ(view.privacySettingsVisible, c.button) << c.text;
        EXPECT_EQ(view.note, "Vidmira previews audio from the selected capture device without changing the system "
                             "input device.");
    }
}

// The pane's choices over the capture controller with simulated sound inputs.
class AudioPaneControllerTest : public testing::CaptureScenario {
protected:
    void SetUp() override
    {
        CaptureScenario::SetUp();
        using platform::simulated::SimulatedAudioSystem;
        // Desk Mic, made with the extra argument 1, is the input that the pane hides. Both inputs
        // are set before initializeDevices(), so the first look at the devices already finds them.
        audio->setDevices({SimulatedAudioSystem::input(4, "usb-capture", "USB Capture Audio"),
                           SimulatedAudioSystem::input(5, "desk-mic", "Desk Mic", 1)});
        controller = std::make_unique<DeviceObj>(system, AppPreferences::shared());
        controller->setAudioSystem(audio);
        controller->initializeDevices(true);
        settle();
    }
    // Reads the controller anew at each call, so a view taken before a change is not reused after
    // it.
    AudioPaneView view() const { return audioPaneView(readAudioPaneState(*controller)); }

    // Shared with the controller through setAudioSystem(), so it stays alive as long as either of
    // them holds it.
    std::shared_ptr<platform::simulated::SimulatedAudioSystem> audio =
        std::make_shared<platform::simulated::SimulatedAudioSystem>();
};

TEST_F(AudioPaneControllerTest, ChoosingAnInputKeepsPlaybackAsItWasAndNoneTurnsItOff)
{
    ASSERT_EQ(view().inputSelection, QString());
    EXPECT_FALSE(view().playAudioEnabled);

    chooseAudioInput(*controller, QStringLiteral("usb-capture"));
    settle();
    EXPECT_EQ(view().inputSelection, "usb-capture");
    EXPECT_EQ(AppPreferences::shared().selectedAudioDeviceUID(), "usb-capture");
    // Choosing an input makes the play switch usable but must not start playback by itself.
    EXPECT_FALSE(controller->isAudioEnabled());
    EXPECT_TRUE(view().playAudioEnabled);

    // Playback is turned on first, so that choosing None has something to turn off, both in the
    // controller and in the preferences.
    controller->setIsAudioEnabled(true);
    chooseAudioInput(*controller, QString());
    settle();
    EXPECT_EQ(view().inputSelection, QString());
    EXPECT_EQ(AppPreferences::shared().selectedAudioDeviceUID(), std::nullopt);
    EXPECT_FALSE(controller->isAudioEnabled());
    EXPECT_FALSE(AppPreferences::shared().audioEnabled());
}

TEST_F(AudioPaneControllerTest, HiddenInputsCannotBeChosenUntilShown)
{
    // The tag belongs to a real input, but one that is not listed at this moment, so the choice is
    // dropped.
    chooseAudioInput(*controller, QStringLiteral("desk-mic"));
    settle();
    EXPECT_EQ(controller->selectedAudioInput(), std::nullopt);

    controller->setShowHiddenAudioDevices(true);
    chooseAudioInput(*controller, QStringLiteral("desk-mic"));
    // Hidden again before settle(), so the choice has to survive the list shrinking. An input in
    // use stays listed, which is why the view still selects "desk-mic".
    controller->setShowHiddenAudioDevices(false);
    settle();
    ASSERT_TRUE(controller->selectedAudioInput());
    EXPECT_EQ(controller->selectedAudioInput()->name, "Desk Mic");
    EXPECT_EQ(view().inputSelection, "desk-mic");
}

} // namespace
} // namespace vidmira::ui
