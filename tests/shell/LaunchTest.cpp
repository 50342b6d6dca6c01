/*
 * Tests the way from camera permission to the main window. The choice of launch screen and the
 * permission check are tested first as plain functions, from tables. The remaining tests run whole
 * launches: an app object is built on the scenario's controller and delegate, told to appear, and
 * given event loop turns and virtual time to find and activate a device. Simulated devices and the
 * camera's authorization are normally set up before the launch, and some tests change them
 * afterwards to see the app react.
 */
#include "shell/CameraPermissionCheck.h"
#include "shell/LaunchScreen.h"
#include "shell/LaunchWindow.h"
#include "shell/VidmiraApp.h"
#include "tests/shell/ShellScenario.h"

#include <QLabel>
#include <QMessageBox>

#include <cerrno>

namespace vidmira {
namespace {

using platform::CaptureAuthorization;

TEST(LaunchScreenTest, TheScreenFollowsPermissionDevicesAndTheMainWindow)
{
    struct Case {
        LaunchState state;
        LaunchScreen screen;
    };
    // The rows fix an order of precedence. Unchecked permissions or a ready main window mean
    // waiting, whatever else is set; then a refused camera asks for permission; then no devices,
    // or a failed activation even with devices present, gives noDevices. Only what is left shows
    // progress.
    const Case cases[] = {
        {{.permissionsChecked = false}, LaunchScreen::waiting},
        {{.permissionsChecked = false, .cameraDenied = true}, LaunchScreen::waiting},
        {{.permissionsChecked = true, .mainWindowReady = true, .cameraDenied = true}, LaunchScreen::waiting},
        {{.permissionsChecked = true, .mainWindowReady = true, .hasDevices = false}, LaunchScreen::waiting},
        {{.permissionsChecked = true, .cameraDenied = true, .hasDevices = true}, LaunchScreen::permission},
        {{.permissionsChecked = true, .hasDevices = true}, LaunchScreen::deviceProgress},
        {{.permissionsChecked = true, .hasDevices = false}, LaunchScreen::noDevices},
        {{.permissionsChecked = true, .hasDevices = true, .lastActivationFailed = true}, LaunchScreen::noDevices},
        {{.permissionsChecked = true, .mainWindowReady = true, .hasDevices = true, .lastActivationFailed = true},
         LaunchScreen::waiting},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(chooseLaunchScreen(cases[i].state), cases[i].screen);
    }

    // The second argument matters only for noDevices, which shows the window with true and not
    // with false. The permission screen shows even with false, while progress and waiting stay
    // hidden even with true.
    EXPECT_TRUE(launchWindowMustShow(LaunchScreen::permission, false));
    EXPECT_FALSE(launchWindowMustShow(LaunchScreen::noDevices, false));
    EXPECT_TRUE(launchWindowMustShow(LaunchScreen::noDevices, true));
    EXPECT_FALSE(launchWindowMustShow(LaunchScreen::deviceProgress, true));
    EXPECT_FALSE(launchWindowMustShow(LaunchScreen::waiting, true));
}

TEST(CameraPermissionTest, EachStateGivesItsAnswerAndLogLine)
{
    struct Case {
        CaptureAuthorization state;
        bool requestGrants;
        bool granted;
        QStringList log;
    };
    // The denied and restricted rows would be granted if asked, so a check that asked anyway would
    // give the wrong answer. The last row casts a number that is none of the named states, to
    // reach the fallback that refuses with its own message.
    const Case cases[] = {
        {CaptureAuthorization::authorized, false, true, {}},
        {CaptureAuthorization::denied, true, false, {"Camera permissions denied/restricted."}},
        {CaptureAuthorization::restricted, true, false, {"Camera permissions denied/restricted."}},
        {CaptureAuthorization::notDetermined, true, true, {}},
        {CaptureAuthorization::notDetermined, false, false, {"Camera permissions denied."}},
        {static_cast<CaptureAuthorization>(42), true, false,
         {"Camera permission is unavailable due to an unknown authorization state."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        // The log is compared as a whole, so lines from the previous row must be gone.
        Console::resetForTesting();
        int requests = 0;
        std::optional<bool> answer;
        checkCameraPermission([&] { return c.state; },
                              [&] {
                                  ++requests;
                                  return c.requestGrants;
                              },
                              [&](bool granted) { answer = granted; });
        EXPECT_EQ(answer, c.granted);
        // Only an undetermined state leads to a request; the others are answered without asking.
        EXPECT_EQ(requests, c.state == CaptureAuthorization::notDetermined ? 1 : 0);
        QStringList log;
        // Drops the first two fields that end in "] ": "[a] [b] text" becomes "text". Any later "]
        // " in the message is kept.
        for (const QString& line : Console::recentLogLines(15))
            log << line.section(QStringLiteral("] "), 2);
        EXPECT_EQ(log, c.log);
    }
}

// The launch on simulated devices: the camera's answer comes from the simulated system.
class LaunchFlowTest : public testing::ShellScenario {
protected:
    // Kept apart from launch so that a test can reach the launch window before the app appears.
    VidmiraApp& make()
    {
        // The authorization is read from the simulated system at each call, so a test can change
        // it in the middle of a run. A request for access is always refused here.
        app = std::make_unique<VidmiraApp>(
            *controller, *delegate,
            VidmiraApp::Camera{.authorization = [this] { return system->authorization(platform::MediaType::video); },
                               .requestAccess = [] { return false; }});
        return *app;
    }

    VidmiraApp& launch()
    {
        // An app already built by make is used as it is, together with whatever the test attached
        // to it.
        if (!app)
            make();
        app->appear();
        pump();
        run(0.1);
        return *app;
    }

    void TearDown() override
    {
        // The app was built on the delegate and the controller, so it goes before the base class
        // destroys the delegate and deletes the remaining widgets.
        app.reset();
        ShellScenario::TearDown();
    }

    // The single mode means that a launch with this device can only end up at 640 by 360.
    static platform::simulated::SimulatedDeviceSpec device()
    {
        using namespace platform::simulated;
        return spec("sim-1", "Test Capture", {format(640, 360, platform::pixelformat::mjpg, {fixedRate(30)})});
    }

    std::unique_ptr<VidmiraApp> app;
};

TEST_F(LaunchFlowTest, WithAccessAndADeviceTheLaunchWindowIsNeverSeen)
{
    // Counts show events rather than looking at the final state, so a window that flashed up and
    // was hidden again would be caught. Returning false lets each event go on to the window.
    struct ShowCounter : QObject {
        int shows = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            shows += event->type() == QEvent::Show ? 1 : 0;
            return false;
        }
    } counter;
    system->addDevice(device());
    // The filter has to be in place before launch makes the app appear, or an early show would be
    // missed.
    make().launchWindow()->installEventFilter(&counter);
    auto& vidmira = launch();
    EXPECT_EQ(counter.shows, 0);
    EXPECT_FALSE(vidmira.launchWindow()->isVisible());
    ASSERT_NE(delegate->borderlessWindow(), nullptr);
    EXPECT_TRUE(delegate->borderlessWindow()->isVisible());
    // The window takes the size of the device's mode, not the 1280 by 720 it has when launched
    // without one.
    EXPECT_EQ(delegate->borderlessWindow()->size(), QSize(640, 360));
    EXPECT_EQ(mainWindowCount(), 1);
}

TEST_F(LaunchFlowTest, WithoutDevicesTheWindowSaysSoUntilOneIsPluggedIn)
{
    auto& vidmira = launch();
    LaunchWindow* window = vidmira.launchWindow();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->screen(), LaunchScreen::noDevices);
    EXPECT_EQ(window->shownText(), "No devices connected.");
    EXPECT_EQ(delegate->borderlessWindow(), nullptr);

    system->plugIn(device());
    // Plugging in only announces the device; discovery, activation and the main window follow as
    // virtual time passes.
    run(2.0);
    ASSERT_NE(delegate->borderlessWindow(), nullptr);
    EXPECT_TRUE(delegate->borderlessWindow()->isVisible());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(events->isEmpty()) << "handing over does not quit";
}

TEST_F(LaunchFlowTest, ADeviceHeldByAnotherProgramShowsTheNoDeviceText)
{
    // The device is found, but creating its input fails as busy. This is the state in which
    // devices exist and the last activation failed, and it shows the same text as having none.
    system->addDevice(device())->failInputCreation(platform::captureErrorFromErrno(EBUSY));
    auto& vidmira = launch();
    EXPECT_TRUE(controller->lastActivationFailed());
    EXPECT_TRUE(vidmira.launchWindow()->isVisible());
    EXPECT_EQ(vidmira.launchWindow()->shownText(), "No devices connected.");
}

TEST_F(LaunchFlowTest, RefusedAccessAsksForItAndDiscoveryWaitsUntilItIsGranted)
{
    system->setAuthorization(platform::MediaType::video, CaptureAuthorization::denied);
    system->addDevice(device());
    auto& vidmira = launch();
    EXPECT_TRUE(containsInOrder(takeLog(), {"Camera permissions denied/restricted."}));
    EXPECT_TRUE(vidmira.launchWindow()->isVisible());
    EXPECT_EQ(vidmira.launchWindow()->shownText(), "Camera Permission Required");
    ASSERT_NE(vidmira.permissionsAlert(), nullptr);
    EXPECT_TRUE(vidmira.permissionsAlert()->isVisible());
    EXPECT_EQ(vidmira.permissionsAlert()->text(), QString::fromUtf8(launchtext::alertMessage));
    EXPECT_FALSE(controller->hasInitializedDevices());
    // The whole callout is shown, wrapped to its width.
    QLabel* callout = nullptr;
    // Keeps the label whose text is exactly the callout, and leaves the pointer null if there is
    // none.
    for (auto* label : vidmira.launchWindow()->findChildren<QLabel*>())
        callout = label->text() == QString::fromUtf8(launchtext::permissionCallout) ? label : callout;
    ASSERT_NE(callout, nullptr);
    EXPECT_TRUE(callout->isVisible());
    EXPECT_LE(callout->width(), 340);
    // A label shorter than its wrapped text needs at this width would cut off the last lines.
    EXPECT_GE(callout->height(), callout->heightForWidth(callout->width()));

    // Still refused: "Try Again" and coming back to the application change nothing.
    emit vidmira.launchWindow()->tryAgainClicked();
    vidmira.applicationDidBecomeActive();
    pump();
    // The launch's own refusal line was taken from the log above, so an empty log means that
    // neither retry reported the refusal again.
    EXPECT_TRUE(takeLog().isEmpty());
    EXPECT_TRUE(vidmira.cameraDenied());
    EXPECT_FALSE(controller->hasInitializedDevices());

    system->setAuthorization(platform::MediaType::video, CaptureAuthorization::authorized);
    // The changed authorization is picked up when the application becomes active; discovery then
    // starts and needs the pump and the run below to finish.
    vidmira.applicationDidBecomeActive();
    pump();
    run(0.1);
    EXPECT_FALSE(vidmira.cameraDenied());
    EXPECT_FALSE(vidmira.showPermissionsAlert());
    EXPECT_EQ(vidmira.permissionsAlert(), nullptr);
    EXPECT_TRUE(controller->hasInitializedDevices());
    ASSERT_NE(delegate->borderlessWindow(), nullptr);
    EXPECT_FALSE(vidmira.launchWindow()->isVisible());
}

TEST_F(LaunchFlowTest, DevicesAlreadyInitialisedElsewhereAreNotInitialisedAgain)
{
    controller->initializeDevices(false);
    // Lets the first initialisation finish, and its lines are then dropped, so the skip line must
    // come from the launch.
    pump();
    takeLog();
    launch();
    EXPECT_TRUE(containsInOrder(takeLog(), {"Skipping device initialization: already initialized."}));
}

TEST_F(LaunchFlowTest, ALaterModeChangeLeavesTheOtherWindowsOpen)
{
    // The settings window's own picker, the menus or the session bus choose another mode
    // while the settings or About window is open.
    using namespace platform::simulated;
    auto sim = system->addDevice(spec("sim-1", "Test Capture",
                                      {format(640, 360, platform::pixelformat::mjpg, {fixedRate(30)}),
                                       format(320, 240, platform::pixelformat::mjpg, {fixedRate(30)})}));
    launch();
    ASSERT_NE(delegate->borderlessWindow(), nullptr);
    auto* about = new QWidget;
    about->show();
    takeLog();
    QSize last;
    // Goes through both modes, so at least one is a real change whichever of them the launch
    // chose.
    for (const auto& mode : sim->formats()) {
        controller->setActiveDevice(sim, mode, std::nullopt, false);
        pump();
        run(0.1);
        last = QSize(mode->width(), mode->height());
    }
    EXPECT_EQ(delegate->borderlessWindow()->size(), last) << "the modes were put into use";
    EXPECT_TRUE(about->isVisible());
    // Launching the main window again would log this line and close the other windows; a mode
    // change must not take that route.
    EXPECT_FALSE(takeLog().contains(QStringLiteral("Borderless window already exists, bringing to front.")));
    EXPECT_EQ(mainWindowCount(), 1);
}

TEST_F(LaunchFlowTest, AModeChangeLeavesAMinimisedMainWindowMinimised)
{
    // Restored and focused, it would take the user's keys for the target while they work
    // in another window.
    using namespace platform::simulated;
    auto sim = system->addDevice(spec("sim-1", "Test Capture",
                                      {format(640, 360, platform::pixelformat::mjpg, {fixedRate(30)}),
                                       format(320, 240, platform::pixelformat::mjpg, {fixedRate(30)})}));
    launch();
    AlwaysKeyWindow* window = delegate->borderlessWindow();
    ASSERT_NE(window, nullptr);
    window->setWindowState(Qt::WindowMinimized);
    pump();
    EXPECT_EQ(controller->mainDisplayWindow(), nullptr) << "a minimised window counts as not visible";
    auto* settings = new QWidget;
    // Equal minimum and maximum sizes keep the window at 610 by 600 when a mode change tries to
    // fit the display window to the picture.
    settings->setFixedSize(610, 600);
    settings->show();
    pump();
    // With the main window minimised, the controller falls back to the other visible window as its
    // display window, so the mode changes below act on that one.
    EXPECT_EQ(QtDisplayWindows::widgetOf(controller->mainDisplayWindow()), settings);
    for (const auto& mode : sim->formats()) {
        controller->setActiveDevice(sim, mode, std::nullopt, false);
        pump();
        run(0.1);
    }
    EXPECT_TRUE(window->isMinimized());
    EXPECT_TRUE(settings->isVisible());
    // The stand-in is focused, but a window of fixed size keeps it.
    EXPECT_EQ(settings->minimumSize(), QSize(610, 600));
    EXPECT_EQ(settings->size(), QSize(610, 600));
}

TEST_F(LaunchFlowTest, ASecondInstanceRaisesTheMinimisedMainWindowWithoutMakingAnother)
{
    system->addDevice(device());
    auto& vidmira = launch();
    AlwaysKeyWindow* window = delegate->borderlessWindow();
    ASSERT_NE(window, nullptr);
    window->setWindowState(Qt::WindowMinimized);
    // Called directly, in place of starting a second process.
    vidmira.raiseRequested();
    pump();
    EXPECT_EQ(delegate->borderlessWindow(), window);
    EXPECT_FALSE(window->isMinimized());
    EXPECT_EQ(mainWindowCount(), 1);
}

} // namespace
} // namespace vidmira
