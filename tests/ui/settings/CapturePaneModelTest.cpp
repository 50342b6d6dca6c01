/*
 * Checks what the capture settings pane shows for a given state, and what choosing a mode does to
 * the controller and the stored preferences. The CapturePaneViewTest cases edit a hand-made
 * CapturePaneState and compare the result of capturePaneView(). The CapturePaneControllerTest
 * cases use a controller with two simulated devices: captureModeOptions() lists the choices,
 * chooseCaptureMode() takes the id of one, and readCapturePaneState() gives the state to look at
 * after settle(). Option ids join a device id and a mode id with a bar, and both halves of the
 * suite rely on that form.
 */
#include "ui/settings/CapturePaneModel.h"

#include "foundation/CaptureEngineError.h"
#include "platform/video/FourCharCode.h"
#include "tests/support/CaptureScenario.h"

#include <gtest/gtest.h>

namespace vidmira::ui {
namespace {

// Serves as device id in the active mode, the options and the saved modes, so that they refer to
// the same device.
const QString hdmiID = QStringLiteral("hdmi-1");

// A device in a 1920 × 1080 mode at 60 that the picker lists, colour metadata not yet read.
CapturePaneState activeState()
{
    CapturePaneState state;
    state.activeDeviceName = QStringLiteral("HDMI Capture");
    state.activeMode = ActiveCaptureMode{hdmiID, 1920, 1080, 60, QStringLiteral("1920x1080-60.000-1")};
    // The first option's id is the device id, a bar and the active mode's id, which is what makes
    // it the selected one. The second differs in its rate, 30 instead of 60.
    state.options = {{hdmiID + QStringLiteral("|1920x1080-60.000-1"), hdmiID, QStringLiteral("1920x1080-60.000-1"),
                      QStringLiteral("HDMI Capture — 1920x1080 @ 60fps • MJPG")},
                     {hdmiID + QStringLiteral("|1920x1080-30.000-1"), hdmiID, QStringLiteral("1920x1080-30.000-1"),
                      QStringLiteral("HDMI Capture — 1920x1080 @ 30fps • MJPG")}};
    // Display P3 is left out on purpose, so the colour picker has one entry that cannot be chosen.
    state.supportedVideoColorModes = {VideoColorMode::automatic, VideoColorMode::rec709};
    return state;
}

// Size, pixel format and rate are fixed, so saved modes made here differ in device id and name
// alone and share one subtitle.
PreferredVideoMode savedMode(const QString& id, const QString& name)
{
    return {id, name, 1920, 1080, 0x34323076 /* '420v' */, 59.94};
}

TEST(CapturePaneViewTest, WithoutDeviceNothingCanBeChosen)
{
    const CapturePaneView view = capturePaneView({});
    EXPECT_EQ(view.device, "No device");
    EXPECT_FALSE(view.selectedMode);
    EXPECT_FALSE(view.actualSignal);
    // A single placeholder keeps the picker from being empty, and the selection below equals its
    // tag, so the text is actually shown.
    EXPECT_EQ(view.modeItems, (PickerItems{{QString(), "No capture modes available"}}));
    EXPECT_EQ(view.modeSelection, QString());
    EXPECT_FALSE(view.modePickerEnabled);
    EXPECT_FALSE(view.colorPickerEnabled);
    EXPECT_EQ(view.noSavedModes, "No saved device-specific modes.");
    EXPECT_FALSE(view.clearAllVisible);
    EXPECT_EQ(view.noMetadataNote, "Signal color metadata appears after the first frame arrives.");
    EXPECT_FALSE(view.signalMetadata);
    // Refreshing stays possible without a device, as it is the way to find one.
    EXPECT_TRUE(view.refreshDevicesEnabled);
}

TEST(CapturePaneViewTest, ActiveInputRowsAndTheMismatchWarning)
{
    struct Case {
        const char* name;
        std::optional<QString> actual;
        bool mismatch;
        bool warned;
    };
    // The warning needs both the flag and a text for the actual signal. In the third case the flag
    // is set, but there is no signal to show beside the selected mode, so no note appears.
    const Case cases[] = {
        {"matching signal", QStringLiteral("1920 × 1080 @ 60 FPS • MJPG"), false, false},
        {"drifted signal", QStringLiteral("1280 × 720 @ 30 FPS • MJPG"), true, true},
        {"flag without a text", std::nullopt, true, false},
    };
    for (const Case& c : cases) {
        CapturePaneState state = activeState();
        state.actualCaptureModeText = c.actual;
        state.captureModeMismatchDetected = c.mismatch;
        const CapturePaneView view = capturePaneView(state);
        EXPECT_EQ(view.device, "HDMI Capture") << c.name;
        EXPECT_EQ(view.selectedMode, QString::fromUtf8("1920 × 1080 @ 60 FPS")) << c.name;
        EXPECT_EQ(view.actualSignal, c.actual) << c.name;
        EXPECT_EQ(view.mismatchNote.has_value(), c.warned) << c.name;
    }
    CapturePaneState state = activeState();
    // Any text will do here: the note does not quote the signal.
    state.actualCaptureModeText = QStringLiteral("x");
    state.captureModeMismatchDetected = true;
    EXPECT_EQ(capturePaneView(state).mismatchNote,
              "The capture device is delivering a different signal mode than the selected mode. Vidmira will give "
              "the device time to settle, then reassert the selected mode.");
}

TEST(CapturePaneViewTest, BestModeAndFrameRateSwitchesAndTheirNotes)
{
    struct Case {
        bool best;
        bool allRates;
        bool allRatesEnabled;
        const char* bestNote;
        const char* rateNote;
    };
    const char* bestOn = "Choosing a device uses its highest-ranked mode automatically. The Input Devices menu shows "
                         "devices instead of per-mode submenus.";
    const char* bestOff = "Choosing a specific mode saves it as that device's preferred mode.";
    // The rate switch is enabled exactly when best mode is off. The first two cases show that its
    // stored value is still displayed while disabled, and that the note then explains the lack of
    // effect whichever value it has.
    const Case cases[] = {
        {true, false, false, bestOn,
         "This has no effect while the Input Source menu is showing device-level best-mode choices."},
        {true, true, false, bestOn,
         "This has no effect while the Input Source menu is showing device-level best-mode choices."},
        {false, true, true, bestOff,
         "The menu-bar Input Source menu lists every explicit FPS choice. Some devices report dozens of variants."},
        {false, false, true, bestOff,
         "The menu-bar Input Source menu lists only the highest frame rate for each format. Turn this on to pick a "
         "specific lower frame rate from the menu."},
    };
    for (const Case& c : cases) {
        CapturePaneState state = activeState();
        state.alwaysUseBestVideoMode = c.best;
        state.showAllVideoFrameRates = c.allRates;
        const CapturePaneView view = capturePaneView(state);
        // Names the case in each failure below, as the cases have no name field.
        SCOPED_TRACE(::testing::Message() << "best " << c.best << ", all rates " << c.allRates);
        EXPECT_EQ(view.alwaysUseBestVideoMode, c.best);
        EXPECT_EQ(view.showAllVideoFrameRates, c.allRates);
        EXPECT_EQ(view.showAllVideoFrameRatesEnabled, c.allRatesEnabled);
        EXPECT_EQ(view.bestModeNote, QString::fromUtf8(c.bestNote));
        EXPECT_EQ(view.frameRateMenuNote, QString::fromUtf8(c.rateNote));
        // Choosing a mode stays possible with the best-mode switch on.
        EXPECT_TRUE(view.modePickerEnabled);
    }
    // Checked on an empty state, because this note depends on neither switch nor device.
    EXPECT_EQ(capturePaneView({}).everyRateNote,
              "The Device and mode list above always shows every frame rate the capture device reports.");
}

TEST(CapturePaneViewTest, PickerShowsTheModeInUseOnlyWhenListed)
{
    CapturePaneState state = activeState();
    CapturePaneView view = capturePaneView(state);
    ASSERT_EQ(view.modeItems.size(), 2u);
    EXPECT_EQ(view.modeItems[1].title, QString::fromUtf8("HDMI Capture — 1920x1080 @ 30fps • MJPG"));
    // The match is made on the whole id, device and mode together, so equal mode ids on two
    // devices would not be confused.
    EXPECT_EQ(view.modeSelection, hdmiID + "|1920x1080-60.000-1");

    // A rate the format does not list (the device was set elsewhere): no item is selected.
    state.activeMode->frameRate = 50;
    state.activeMode->modeID = QStringLiteral("1920x1080-50.000-1");
    view = capturePaneView(state);
    // nullopt, not QString(): options exist here, so the placeholder's tag would select nothing
    // that is listed.
    EXPECT_EQ(view.modeSelection, std::nullopt);
    EXPECT_EQ(view.selectedMode, QString::fromUtf8("1920 × 1080 @ 50 FPS"));
}

TEST(CapturePaneViewTest, RecordingLocksWhatWouldChangeTheCapture)
{
    CapturePaneState state = activeState();
    // The saved mode belongs to a device listed as available, so its apply button is enabled until
    // recording starts.
    state.preferredVideoModes = {savedMode(hdmiID, "HDMI Capture")};
    state.availableDeviceIDs = {hdmiID};
    state.metalFXEnabled = true;
    state.sharpeningStrength = 2;
    state.consoleOverlayEnabled = true;

    // The unlocked view is checked first, which shows that isRecording alone turns the four values
    // off below.
    CapturePaneView view = capturePaneView(state);
    EXPECT_TRUE(view.refreshDevicesEnabled);
    EXPECT_TRUE(view.modePickerEnabled);
    EXPECT_TRUE(view.colorPickerEnabled);
    // at() throws on an empty list, so a missing row fails the test instead of reading past the
    // end.
    EXPECT_TRUE(view.savedModes.at(0).applyEnabled);

    state.isRecording = true;
    view = capturePaneView(state);
    EXPECT_FALSE(view.refreshDevicesEnabled);
    EXPECT_FALSE(view.modePickerEnabled);
    EXPECT_FALSE(view.colorPickerEnabled);
    EXPECT_FALSE(view.savedModes.at(0).applyEnabled);
    // The rendering switches have no lock.
    EXPECT_TRUE(view.enhancedUpscaling);
    EXPECT_EQ(view.sharpeningStrength, 2);
    EXPECT_TRUE(view.debugLogOverlay);
    // Never switched on in this state; with the log overlay on, it shows that the two overlays are
    // not mixed up.
    EXPECT_FALSE(view.metricsOverlay);
}

TEST(CapturePaneViewTest, SavedModesInStoredOrderWithApplyOnlyForConnectedDevices)
{
    CapturePaneState state = activeState();
    // The absent device comes first, so a list sorted by connection or by name of the device in
    // use would fail.
    state.preferredVideoModes = {savedMode(QStringLiteral("gone"), "Old Capture"), savedMode(hdmiID, "HDMI Capture")};
    state.availableDeviceIDs = {hdmiID};
    const CapturePaneView view = capturePaneView(state);
    // Both rows share it, as savedMode() gives them the same size, rate and format; the rate keeps
    // its two decimals.
    const QString subtitle = QString::fromUtf8("1920 × 1080 @ 59.94 FPS • 420v");
    EXPECT_EQ(view.savedModes, (std::vector<SavedModeRow>{{"gone", "Old Capture", subtitle, false},
                                                          {hdmiID, "HDMI Capture", subtitle, true}}));
    EXPECT_FALSE(view.noSavedModes);
    EXPECT_TRUE(view.clearAllVisible);
}

TEST(CapturePaneViewTest, SavedModeTitle)
{
    // A whole rate prints without decimals, 30 as "30", while 29.97 keeps them. The pixel format
    // number is turned back into its four letters.
    EXPECT_EQ(savedVideoModeTitle({"a", "A", 1280, 720, platform::fourCharCode("YUYV"), 30}),
              QString::fromUtf8("1280 × 720 @ 30 FPS • YUYV"));
    EXPECT_EQ(savedVideoModeTitle({"a", "A", 3840, 2160, platform::fourCharCode("MJPG"), 29.97}),
              QString::fromUtf8("3840 × 2160 @ 29.97 FPS • MJPG"));
}

TEST(CapturePaneViewTest, ColourModesListedAlwaysChoosableWhenSupported)
{
    CapturePaneState state = activeState();
    state.videoColorMode = VideoColorMode::rec709;
    state.effectiveVideoColorMode = VideoColorMode::rec709;
    VideoColorMetadata metadata;
    metadata.primaries = QStringLiteral("BT.709");
    metadata.transferFunction = QStringLiteral("BT.709");
    // Differs from the other two values, so the joined text below also proves the order:
    // primaries, transfer function, matrix, range.
    metadata.yCbCrMatrix = QStringLiteral("BT.601");
    metadata.range = QStringLiteral("Limited");
    metadata.pixelFormat = QStringLiteral("MJPG");
    state.currentVideoColorMetadata = metadata;

    CapturePaneView view = capturePaneView(state);
    // All three modes are listed, and the third field tells whether each can be chosen. Display P3
    // is false because activeState() does not name it as supported.
    EXPECT_EQ(view.colorItems, (PickerItems{{"automatic", "Automatic", true},
                                            {"rec709", "Rec. 709 / sRGB", true},
                                            {"displayP3", "Display P3", false}}));
    EXPECT_EQ(view.colorSelection, "rec709");
    EXPECT_EQ(view.effectiveMode, "Rec. 709 / sRGB");
    EXPECT_EQ(view.signalMetadata, QString::fromUtf8("BT.709 • BT.709 • BT.601 • Limited"));
    // The pixel format has a row of its own and is not part of the joined signal text.
    EXPECT_EQ(view.deliveredPixels, "MJPG");
    EXPECT_FALSE(view.hdrNote);
    EXPECT_FALSE(view.noMetadataNote);

    // Nothing else changes, so the note depends on this tag and not on the names of the primaries
    // or the transfer function.
    state.currentVideoColorMetadata->isHDRTagged = true;
    view = capturePaneView(state);
    EXPECT_EQ(view.hdrNote, "This input is tagged HDR. V4L2 capture currently delivers Vidmira an 8-bit SDR surface, "
                            "so it is shown through the SDR path.");
}

// The pane over the capture controller on simulated devices.
class CapturePaneControllerTest : public testing::CaptureScenario {
protected:
    // Both devices are added before start(), so the controller finds them at once. The first one
    // added becomes the device in use, which the tests below count on.
    void SetUp() override
    {
        CaptureScenario::SetUp();
        system->addDevice(spec("sim-1", "Test Capture", usualFormats()));
        system->addDevice(spec("sim-2", "Second Capture", usualFormats()));
        start();
    }
    // Asks the controller for the options at each call, so the titles match its devices at that
    // moment.
    QStringList optionTitles() const
    {
        QStringList titles;
        for (const CaptureModeOption& option : captureModeOptions(*controller))
            titles << option.title;
        return titles;
    }
};

TEST_F(CapturePaneControllerTest, OptionsListEveryDeviceWithItsModesInOrder)
{
    // The order of one device's three modes. Since devices follow one another, indexes 0 to 2
    // belong to Test Capture and 3 to 5 to Second Capture; the tests below pick options by these
    // indexes.
    const QStringList modes{QString::fromUtf8(" — 640x360 @ 30fps • MJPG"), QString::fromUtf8(" — 320x180 @ 60fps • YUYV"),
                            QString::fromUtf8(" — 320x180 @ 30fps • YUYV")};
    QStringList expected;
    // Devices form the outer loop: all modes of the first come before any mode of the second.
    for (const char* device : {"Test Capture", "Second Capture"})
        for (const QString& mode : modes)
            expected << QString::fromUtf8(device) + mode;
    EXPECT_EQ(optionTitles(), expected);
    const CaptureModeOption first = captureModeOptions(*controller).front();
    EXPECT_EQ(first.id, first.deviceID + u'|' + first.modeID);
    EXPECT_EQ(first.deviceID, "sim-1");

    // The mode in use is one of the options.
    const CapturePaneState state = readCapturePaneState(*controller, AppPreferences::shared());
    const CapturePaneView view = capturePaneView(state);
    // Has to be engaged before it is dereferenced, and shows that the mode picked at the start is
    // among the listed options.
    ASSERT_TRUE(view.modeSelection);
    EXPECT_EQ(*view.modeSelection, captureModeSelection(state));
    EXPECT_EQ(view.device, "Test Capture");
}

TEST_F(CapturePaneControllerTest, ChoosingAModeSavesItAndTurnsBestModeOff)
{
    // Switched on first, so that a choice has something to switch off. Left on, best mode would be
    // at odds with the explicit mode chosen here.
    controller->setAlwaysUseBestVideoMode(true);
    settle();
    const CaptureModeOption chosen = captureModeOptions(*controller).at(5); // Second Capture, 320x180 at 30
    chooseCaptureMode(*controller, chosen.id);
    settle();

    EXPECT_FALSE(controller->alwaysUseBestVideoMode());
    // The preference has to change along with the controller, or best mode would be back at the
    // next start.
    EXPECT_FALSE(AppPreferences::shared().alwaysUseBestVideoMode());
    const CapturePaneState state = readCapturePaneState(*controller, AppPreferences::shared());
    EXPECT_EQ(captureModeSelection(state), chosen.id);
    // The mode is saved under the id of its own device, the second one, although the first was in
    // use before.
    const auto saved = AppPreferences::shared().preferredVideoMode(QStringLiteral("sim-2"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->width, 320);
    EXPECT_EQ(saved->frameRate, 30);
    const auto rows = capturePaneView(state).savedModes;
    // Looked up by device id, as the position of the row among the saved modes is not what this
    // test is about.
    const auto row = std::find_if(rows.begin(), rows.end(), [](const SavedModeRow& r) { return r.deviceID == "sim-2"; });
    // Guards the dereferences below, which are not allowed on end().
    ASSERT_NE(row, rows.end());
    EXPECT_EQ(row->subtitle, QString::fromUtf8("320 × 180 @ 30 FPS • YUYV"));
    EXPECT_TRUE(row->applyEnabled);
}

TEST_F(CapturePaneControllerTest, StaleOrFailingChoicesChangeNothing)
{
    const QString before = captureModeSelection(readCapturePaneState(*controller, AppPreferences::shared()));
    // Index 2 is Test Capture's 320x180 at 30, a valid option other than the one in use, so a
    // refusal during recording can be told from a choice that changes nothing.
    const QString other = captureModeOptions(*controller).at(2).id;
    const QList<PreferredVideoMode> saved = AppPreferences::shared().preferredVideoModes();
    // Empties the log, so the search at the end sees just what the choices below wrote.
    takeLog();

    // The device in this id does not exist, and the next call passes no id at all. Both are
    // ignored, and the mode in use stays.
    chooseCaptureMode(*controller, QStringLiteral("sim-9|640x360-30.000-1196444237"));
    chooseCaptureMode(*controller, QString());
    settle();
    EXPECT_EQ(captureModeSelection(readCapturePaneState(*controller, AppPreferences::shared())), before);

    // From here the option itself is valid and the refusal comes from the recording. Mode and
    // saved modes must both stay, so a failed choice is not stored as preferred.
    controller->setIsRecording(true);
    chooseCaptureMode(*controller, other);
    settle();
    EXPECT_EQ(captureModeSelection(readCapturePaneState(*controller, AppPreferences::shared())), before);
    EXPECT_EQ(AppPreferences::shared().preferredVideoModes(), saved);
    const QStringList log = takeLog();
    // The line names the option by its title and ends with the reason, so the whole text is
    // compared and not a part of it.
    EXPECT_TRUE(log.contains(QString::fromUtf8("Settings could not select capture mode Test Capture — 320x180 @ 30fps • "
                                               "YUYV: ")
                             + CaptureEngineError::recordingInProgress().localizedDescription()))
        << log.join(u'\n').toStdString();
    controller->setIsRecording(false);
}

TEST_F(CapturePaneControllerTest, SavedModeOfAnUnpluggedDeviceCannotBeApplied)
{
    // Index 4 is Second Capture's 320x180 at 60. Choosing it creates the saved mode that has to
    // outlast the device.
    chooseCaptureMode(*controller, captureModeOptions(*controller).at(4).id);
    settle();
    system->unplug("sim-2");
    // Gives the controller time to notice that the device has gone before the state is read.
    run(5);
    const CapturePaneView view = capturePaneView(readCapturePaneState(*controller, AppPreferences::shared()));
    const auto row = std::find_if(view.savedModes.begin(), view.savedModes.end(),
                                  [](const SavedModeRow& r) { return r.deviceID == "sim-2"; });
    ASSERT_NE(row, view.savedModes.end());
    // The name comes from the saved mode, so the row can still be read after its device has left
    // the list; just the apply button is disabled.
    EXPECT_EQ(row->deviceName, "Second Capture");
    EXPECT_FALSE(row->applyEnabled);
}

TEST(SharpeningItemsTest, FourLevelsTaggedByValue)
{
    // The tag is the strength written as a decimal number, so a sharpeningStrength of 2 selects
    // Medium. Changing the order or the tags would make a stored strength mean another level.
    EXPECT_EQ(sharpeningItems(), (PickerItems{{"0", "Off"}, {"1", "Low"}, {"2", "Medium"}, {"3", "High"}}));
}

} // namespace
} // namespace vidmira::ui
