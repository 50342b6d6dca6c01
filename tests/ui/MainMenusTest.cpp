#include "ui/MainMenus.h"

#include "dongle/MirakeyController.h"
#include "platform/audio/simulated/SimulatedAudioSystem.h"
#include "platform/bluetooth/simulated/SimulatedBluetoothCentral.h"
#include "tests/fakes/FakeDisplayViewController.h"
#include "tests/support/CaptureScenario.h"
#include "ui/EditMenu.h"
#include "ui/MenuBarReveal.h"
#include "ui/UpdaterViewModel.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace vidmira::ui {
namespace {

using testing::FakeDisplayViewController;

QStringList titles(const QList<QAction*>& actions)
{
    QStringList out;
    for (QAction* action : actions)
        out << (action->isSeparator() ? QStringLiteral("---") : action->text());
    return out;
}

QStringList shownTitles(const QList<QAction*>& actions)
{
    QList<QAction*> shown;
    for (QAction* action : actions)
        if (action->isVisible())
            shown << action;
    return titles(shown);
}

QAction* actionTitled(QMenu& menu, const QString& title)
{
    for (QAction* action : menu.actions())
        if (action->text() == title)
            return action;
    return nullptr;
}

QMenu* menuTitled(QMenuBar& bar, const QString& title)
{
    for (QAction* action : bar.actions())
        if (action->text() == title)
            return action->menu();
    return nullptr;
}

class MainMenusTest : public testing::CaptureScenario {
protected:
    void SetUp() override
    {
        CaptureScenario::SetUp();
        system->addDevice(spec("sim-1", "Test Capture", usualFormats()));
        system->addDevice(spec("sim-2", "Second Capture", usualFormats()));
        audio->setDevices({platform::simulated::SimulatedAudioSystem::input(5, "cap", "Capture Audio"),
                           platform::simulated::SimulatedAudioSystem::input(3, "mic", "Webcam Mic", 1)});
        controller = std::make_unique<DeviceObj>(system, AppPreferences::shared());
        controller->setAudioSystem(audio);
        controller->initializeDevices(true);
        settle();
        mirakey = std::make_unique<MirakeyController>(central, nullptr, AppPreferences::shared());
        // The shell makes the menu bar with its Quit command; the menus go around it.
        quit = bar.addMenu(QStringLiteral("Vidmira"))->addAction(QStringLiteral("Quit Vidmira"));
        quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        menus = std::make_unique<MainMenus>(bar, *controller, *mirakey, AppPreferences::shared(), updater);
    }
    // A window that took the menu bar's commands, shown and active as the main window is.
    bool showWithMenus(QWidget& window)
    {
        window.resize(400, 300);
        attachMainMenu(window, bar);
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
    void TearDown() override
    {
        menus.reset();
        mirakey.reset();
        CaptureScenario::TearDown();
    }

    std::shared_ptr<platform::simulated::SimulatedAudioSystem> audio =
        std::make_shared<platform::simulated::SimulatedAudioSystem>();
    std::shared_ptr<platform::simulated::SimulatedBluetoothCentral> central =
        std::make_shared<platform::simulated::SimulatedBluetoothCentral>();
    std::unique_ptr<MirakeyController> mirakey;
    UpdaterViewModel updater{QString(), QStringLiteral("0.1.0")};
    QMenuBar bar;
    QAction* quit = nullptr;
    std::unique_ptr<MainMenus> menus;
};

TEST_F(MainMenusTest, MenusAndApplicationCommandsInOrder)
{
    EXPECT_EQ(titles(bar.actions()), (QStringList{"Vidmira", "Edit", "View", "Input Devices", "Help"}));
    QMenu* app = menuTitled(bar, "Vidmira");
    EXPECT_EQ(titles(app->actions()), (QStringList{"About Vidmira", QString::fromUtf8("Check for Updates\u2026"), "---",
                                                   QString::fromUtf8("Settings\u2026"), "---", "Quit Vidmira"}));
    EXPECT_EQ(menus->settingsAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // No release feed: no check may run.
    EXPECT_FALSE(menus->updateAction()->isEnabled());
    EXPECT_FALSE(menus->settingsAction()->isEnabled());
    EXPECT_EQ(titles(menuTitled(bar, "Help")->actions()), QStringList{"Vidmira Help"});
    EXPECT_EQ(titles(menuTitled(bar, "View")->actions()),
              (QStringList{"Enhanced Upscaling", "Image Sharpening", "Metrics Overlay", "Display Effect", "---"}));
    // No dongle is ready: the paste command is hidden. None of the platform's editing
    // commands is there.
    EXPECT_EQ(shownTitles(menuTitled(bar, "Edit")->actions()),
              (QStringList{"Copy Frame", "Copy Text", "Select Text", "Save Photo", "---", "Start Video Capture",
                           "Start Text Logging", "---", "Set Capture Area", "Clear Capture Area"}));
    EXPECT_FALSE(actionTitled(*menuTitled(bar, "Edit"), "Clear Capture Area")->isEnabled());
}

TEST_F(MainMenusTest, InputDevicesMenuShowsTheDevicesAndSwitchesBetweenThem)
{
    QMenu* devices = menuTitled(bar, "Input Devices");
    controller->setAlwaysUseBestVideoMode(true);
    settle();
    const QStringList shown = titles(devices->actions());
    ASSERT_EQ(shown.size(), 12) << shown.join("|").toStdString();
    EXPECT_EQ(shown[0], "Mirakey");
    EXPECT_TRUE(shown[2].startsWith("Video: Test Capture (640x360 @ 30fps)")) << shown[2].toStdString();
    EXPECT_TRUE(shown[4].startsWith(QString::fromUtf8("Test Capture — 640x360 @ 30fps")));
    EXPECT_TRUE(shown[5].startsWith(QString::fromUtf8("Second Capture — 640x360 @ 30fps")));
    EXPECT_TRUE(devices->actions()[4]->isChecked());

    devices->actions()[5]->trigger();
    settle();
    ASSERT_TRUE(controller->activeDevice());
    EXPECT_EQ(controller->activeDevice()->uniqueID(), "sim-2");
    // The menu was rebuilt from the new published state.
    EXPECT_FALSE(devices->actions()[4]->isChecked());
    EXPECT_TRUE(devices->actions()[5]->isChecked());
    EXPECT_TRUE(titles(devices->actions())[2].startsWith("Video: Second Capture"));

    // With the best-mode setting off, each device is a submenu of its modes.
    controller->setAlwaysUseBestVideoMode(false);
    settle();
    QMenu* second = devices->actions()[5]->menu();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(devices->actions()[5]->text(), "Second Capture");
    ASSERT_FALSE(second->actions().isEmpty());
    EXPECT_TRUE(second->actions()[0]->isChecked()) << second->actions()[0]->text().toStdString();
}

TEST_F(MainMenusTest, ViewOptionsChangeTheRenderingSettings)
{
    QMenu* view = menuTitled(bar, "View");
    const int before = controller->sharpeningStrength();
    QMenu* sharpening = view->actions()[1]->menu();
    ASSERT_NE(sharpening, nullptr);
    sharpening->actions()[(before + 1) % 4]->trigger();
    EXPECT_EQ(controller->sharpeningStrength(), (before + 1) % 4);

    const bool metrics = controller->metricsOverlayEnabled();
    view->actions()[2]->trigger();
    EXPECT_EQ(controller->metricsOverlayEnabled(), !metrics);
    EXPECT_EQ(view->actions()[2]->isChecked(), !metrics);
}

TEST_F(MainMenusTest, ShortcutsWorkWithEveryMenuClosed)
{
    int opened = 0;
    int quits = 0;
    menus->setSettingsOpener([&opened] { ++opened; });
    QObject::connect(quit, &QAction::triggered, [&quits] { ++quits; });
    EXPECT_TRUE(menus->settingsAction()->isEnabled());

    QWidget window;
    ASSERT_TRUE(showWithMenus(window));

    QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(quits, 1);
}

TEST_F(MainMenusTest, EditAndViewShortcutsReachTheirCommandsAcrossRebuilds)
{
    auto display = std::make_shared<FakeDisplayViewController>();
    controller->setViewController(display);
    controller->effects().setSelectedEffectID(QStringLiteral("crt"));
    QMenu* edit = menuTitled(bar, "Edit");
    QMenu* view = menuTitled(bar, "View");

    QWidget window;
    ASSERT_TRUE(showWithMenus(window));

    const auto press = [&window](Qt::Key key) { QTest::keyClick(&window, key, Qt::ControlModifier | Qt::ShiftModifier); };
    press(Qt::Key_M);
    EXPECT_EQ(display->cropSelectionStarts, 1);
    // Setting an area rebuilds the Edit menu; the window's commands are still its commands.
    controller->setCaptureArea(QRectF(10, 10, 100, 50));
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // what a rebuild let go is gone
    press(Qt::Key_M);
    EXPECT_EQ(display->cropSelectionStarts, 2);
    QAction* clear = actionTitled(*edit, "Clear Capture Area");
    ASSERT_NE(clear, nullptr);
    EXPECT_TRUE(clear->isEnabled());
    clear->trigger();
    EXPECT_EQ(display->cropSelectionClears, 1);

    QAction* effect = actionTitled(*view, "Display Effect: CRT");
    ASSERT_NE(effect, nullptr);
    const bool before = controller->effects().effectsEnabled();
    press(Qt::Key_E);
    EXPECT_EQ(controller->effects().effectsEnabled(), !before);
    EXPECT_EQ(effect->isChecked(), !before);
    press(Qt::Key_E);
    EXPECT_EQ(controller->effects().effectsEnabled(), before);
    EXPECT_EQ(takeLog().filter("Display effects turned").size(), 2);
}

TEST_F(MainMenusTest, WithoutADisplaySelectTextBeepsAndClearingStillClearsTheStoredArea)
{
    QMenu menu;
    int beeps = 0;
    new EditMenu(menu, *controller, *mirakey, [&beeps] { ++beeps; });
    controller->setCaptureArea(QRectF(10, 10, 100, 50));
    settle();
    takeLog();

    actionTitled(menu, "Set Capture Area")->trigger(); // nothing to draw the selection on
    actionTitled(menu, "Select Text")->trigger();
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(takeLog().contains("Select Text failed: visible display ViewController was not found."));

    QAction* clear = actionTitled(menu, "Clear Capture Area");
    ASSERT_TRUE(clear->isEnabled());
    clear->trigger();
    EXPECT_FALSE(controller->captureArea());
    settle();
    EXPECT_FALSE(clear->isEnabled());
}

TEST_F(MainMenusTest, AudioInputsAreChosenFromTheInputDevicesMenu)
{
    controller->setAlwaysUseBestVideoMode(true);
    settle();
    QMenu* devices = menuTitled(bar, "Input Devices");
    // Mirakey, ---, video header, ---, the two devices, ---, then the audio section.
    EXPECT_EQ(titles(devices->actions()).mid(6),
              (QStringList{"---", "No Audio Selected", "---", "Capture Audio", "---", "Enable Audio"}));
    EXPECT_FALSE(actionTitled(*devices, "Enable Audio")->isEnabled());
    takeLog();

    actionTitled(*devices, "Capture Audio")->trigger();
    settle();
    ASSERT_TRUE(controller->selectedAudioInput());
    EXPECT_EQ(controller->selectedAudioInput()->id, 5u);
    EXPECT_TRUE(controller->isAudioEnabled());
    EXPECT_TRUE(takeLog().contains(QString::fromUtf8("🔘 CommandMenu selected audio device: Capture Audio [5]")));
    EXPECT_EQ(titles(devices->actions()).mid(7, 3), (QStringList{"Audio: Capture Audio", "---", "Capture Audio"}));
    EXPECT_TRUE(actionTitled(*devices, "Capture Audio")->isChecked());
    EXPECT_TRUE(actionTitled(*devices, "Disable Audio")->isEnabled());

    // A microphone shown on request is a plain command whose choice lands one turn later.
    controller->setShowHiddenAudioDevices(true);
    settle();
    QAction* mic = actionTitled(*devices, "Webcam Mic");
    ASSERT_NE(mic, nullptr);
    EXPECT_FALSE(mic->isCheckable());
    mic->trigger();
    EXPECT_EQ(controller->selectedAudioInput()->id, 5u);
    settle();
    EXPECT_EQ(controller->selectedAudioInput()->id, 3u);
    EXPECT_TRUE(actionTitled(*devices, "Webcam Mic")->isChecked());
}

TEST_F(MainMenusTest, MenuBarShowsOnlyWhileThePointerIsAtTheTopEdge)
{
    QWidget window;
    window.resize(400, 300);
    MenuBarReveal reveal(window, bar);
    window.show();
    EXPECT_EQ(titles(reveal.bar()->actions()), titles(bar.actions()));

    struct Step {
        QPoint at;
        bool shown;
    };
    const Step steps[] = {{{200, 150}, false}, {{200, 0}, true}, {{200, 10}, true}, {{200, 120}, false},
                          {{-5, 0}, false}};
    for (const Step& step : steps) {
        reveal.pointerMovedTo(step.at);
        EXPECT_EQ(reveal.bar()->isVisible(), step.shown) << step.at.x() << "," << step.at.y();
    }
}

} // namespace
} // namespace vidmira::ui
