/*
 * Drives the application delegate through launching, window handling and quitting, and reads the
 * result from one shared list of events and from the log, so that order is checked as well as
 * occurrence. A quit has two halves: the request stops the server and starts the capture drain,
 * and the confirmation follows only once the drain's completion runs. The fixture holds that
 * completion back until finishDrain, except where a test installs a drain of its own. Menu pruning
 * is also tested alone, on plain menu bars.
 */
#include "shell/LaunchWindow.h"
#include "shell/MenuPruning.h"
#include "display/overlays/AutomationActivityView.h"
#include "display/overlays/TransientMessageView.h"
#include "display/overlays/WindowControls.h"
#include "tests/shell/ShellScenario.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

#include <csignal>

namespace vidmira {
namespace {

const QString closingLine = QStringLiteral("Application is closing. Draining capture, rendering, and recognition work.");

class AppDelegateTest : public testing::ShellScenario {};

TEST_F(AppDelegateTest, EveryQuitPathTerminatesOnceStoppingTheServerBeforeTheDrain)
{
    struct Path {
        const char* name;
        std::function<void()> request;
    };
    // The default action of all three signals is to end the process, so their rows can pass only
    // with handlers in place.
    const Path paths[] = {
        {"Quit command", [this] { delegate->quitAction()->trigger(); }},
        {"closing the main window",
         [this] {
             // Each request is made twice per path, so the window is launched only when there is
             // none to close.
             if (!delegate->borderlessWindow()) {
                 delegate->launchBorderlessWindow();
                 pump();
             }
             delegate->borderlessWindow()->close();
         }},
        {"closing the launch window",
         [] {
             // Nothing here deletes the window; the fixture's TearDown deletes the top-level
             // widgets that are left.
             auto* launch = new LaunchWindow;
             launch->show();
             launch->close();
         }},
        {"SIGINT", [] { std::raise(SIGINT); }},
        {"SIGTERM", [] { std::raise(SIGTERM); }},
        {"SIGHUP", [] { std::raise(SIGHUP); }},
        {"session end",
         [] {
             // sendEvent delivers at once, unlike a posted event, so a stack object is enough.
             QEvent quit(QEvent::Quit);
             QCoreApplication::sendEvent(qApp, &quit);
         }},
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.name);
        // A delegate that has begun terminating stays that way, so each path gets a fresh
        // scenario. The calls still pair up with the SetUp and TearDown that the test framework
        // makes around the whole test.
        TearDown();
        SetUp();
        path.request();
        pump();
        // No "confirm" yet: the drain has been asked for, but its completion is still held in
        // pendingDrain.
        EXPECT_EQ(*events, QStringList({"server stop", "capture drain"}));
        EXPECT_TRUE(delegate->terminationInProgress());

        // Every further request, by any path, waits for the first one's confirmation.
        path.request();
        delegate->quitAction()->trigger();
        EXPECT_EQ(delegate->applicationShouldTerminate(), AppDelegate::TerminateReply::terminateLater);
        pump();
        EXPECT_EQ(*events, QStringList({"server stop", "capture drain"}));

        finishDrain();
        EXPECT_EQ(*events, QStringList({"server stop", "capture drain", "confirm"}));
        // Four requests were made in all, yet the closing line is logged once.
        EXPECT_EQ(takeLog().count(closingLine), 1);
    }
}

TEST_F(AppDelegateTest, TheRealDrainConfirmsOnTheMainThreadAfterTheSessionStopped)
{
    // Replaces the fixture's held-back drain with the controller's own, still noting the event so
    // that the order can be compared.
    delegate->setCaptureDrain([this](std::function<void()> completion) {
        events->append(QStringLiteral("capture drain"));
        controller->prepareForTermination(std::move(completion));
    });
    delegate->applicationShouldTerminate();
    // The session stops on the termination queue, a thread of its own that no number of
    // main-loop rounds is sure to outlast, so the wait is bounded in real time.
    EXPECT_TRUE(settleUntil([this] { return events->contains(QStringLiteral("confirm")); }));
    EXPECT_EQ(*events, QStringList({"server stop", "capture drain", "confirm"}));
}

TEST_F(AppDelegateTest, LaunchingLogsStartsTheServerAndPrunesTheFileMenuAfterEveryAddition)
{
    QMenuBar* menu = delegate->mainMenu();
    menu->addMenu(QStringLiteral("File"));
    menu->addMenu(QStringLiteral("View"));
    delegate->applicationDidFinishLaunching();
    EXPECT_EQ(*events, QStringList({"server start"}));
    EXPECT_TRUE(containsInOrder(takeLog(), {"Application Did Finish Launching"}));
    pump();
    // Reads the menu bar anew on each call, so the same lambda serves before and after the later
    // addition.
    const auto titles = [menu] {
        QStringList result;
        for (QAction* action : menu->actions())
            result << action->text();
        return result;
    };
    // The delegate's own menu is "Vidmira"; the others come from the menus it is given.
    EXPECT_EQ(titles(), QStringList({"Vidmira", "View"}));

    // A menu rebuilt later loses its "File" menu again at once.
    menu->addMenu(QStringLiteral("File"));
    pump();
    EXPECT_EQ(titles(), QStringList({"Vidmira", "View"}));
}

TEST_F(AppDelegateTest, LaunchingWarmsUpStartsTheWatcherThenTheServerThenWatchesTheMenu)
{
    // Each step notes itself, and the warm-up once it has begun.
    struct StepServer final : AutomationServerControl {
        std::function<void(const QString&)> note;
        void start() override { note(QStringLiteral("server start")); }
        void stop() override {}
    };
    auto server = std::make_unique<StepServer>();
    QStringList steps;
    // The warm-up has no hook of its own, so it is noticed through the controller's flag whenever
    // another step reports. If the flag is set by the time the watcher starts, the list becomes
    // "warm-up", "watcher start"; had the warm-up begun later, it would be listed after the
    // watcher and the comparison would fail.
    const auto note = [&](const QString& step) {
        if (controller->textRecognitionPrewarmStarted() && !steps.contains(QStringLiteral("warm-up")))
            steps << QStringLiteral("warm-up");
        steps << step;
    };
    // Must be set before the server is moved into the delegate, and before launching: start calls
    // it, and calling an empty std::function throws.
    server->note = note;
    AppDelegate launching(*controller, std::move(server));
    launching.setWatcherStart([&] { note(QStringLiteral("watcher start")); });
    launching.mainMenu()->addMenu(QStringLiteral("File"));
    launching.applicationDidFinishLaunching();
    EXPECT_EQ(steps, QStringList({"warm-up", "watcher start", "server start"}));
    // The menu observer is in place before the first pruning, which comes a turn later.
    EXPECT_EQ(launching.mainMenu()->actions().size(), 2);
    launching.mainMenu()->addMenu(QStringLiteral("File"));
    pump();
    // Three menus were on the bar, the delegate's own and two titled "File"; both of those are
    // gone after one pump.
    EXPECT_EQ(launching.mainMenu()->actions().size(), 1);
}

TEST(MenuPruningTest, RemovesExactlyTheMenusTitledFile)
{
    struct Case {
        QStringList titles;
        QStringList kept;
    };
    // The match is on the exact title: a different case, a trailing space, a mnemonic ampersand or
    // a longer word all keep a menu. Duplicates are all removed, and an empty bar is accepted.
    const Case cases[] = {
        {{"File", "Edit", "View"}, {"Edit", "View"}},
        {{"File", "File"}, {}},
        {{"file", "FILE", "File ", "&File", "Files"}, {"file", "FILE", "File ", "&File", "Files"}},
        {{"Edit"}, {"Edit"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.titles.join(u',').toStdString());
        QMenuBar menu;
        for (const QString& title : c.titles)
            menu.addMenu(title);
        // The return value is the number of menus removed, for example 3 - 2 = 1 for the first row
        // and 2 - 0 = 2 for the second.
        EXPECT_EQ(pruneHiddenTopLevelMenus(&menu), c.titles.size() - c.kept.size());
        QStringList kept;
        for (QAction* action : menu.actions())
            kept << action->text();
        EXPECT_EQ(kept, c.kept);
    }
    EXPECT_EQ(pruneHiddenTopLevelMenus(nullptr), 0);
}

TEST_F(AppDelegateTest, TheMainWindowIsMadeBorderlessAt1280By720AndShown)
{
    delegate->launchBorderlessWindow();
    AlwaysKeyWindow* window = delegate->borderlessWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window->size(), QSize(1280, 720));
    // The window is centred in the available area, which leaves out space reserved by panels, not
    // in the full screen.
    EXPECT_EQ(window->geometry().center(), QGuiApplication::primaryScreen()->availableGeometry().center());
    EXPECT_NE(window->contentView(), nullptr);
    EXPECT_TRUE(containsInOrder(takeLog(), {"Borderless window launched and shown."}));
}

TEST_F(AppDelegateTest, TheContentViewCarriesTheControlsTheBadgeAndTheMessages)
{
    delegate->launchBorderlessWindow();
    pump();
    QWidget* content = delegate->borderlessWindow()->contentView();
    ASSERT_NE(content, nullptr);
    EXPECT_NE(content->findChild<WindowControls*>(), nullptr);
    auto* badge = content->findChild<AutomationActivityView*>();
    ASSERT_NE(badge, nullptr);
    // The badge exists from the start but stays hidden, so finding the child is not enough and
    // visibility is checked separately.
    EXPECT_FALSE(badge->isVisible()) << "no automation is active";

    // A display message from the capture controller reaches the main window's overlay.
    controller->presentDisplayMessage(QStringLiteral("Recording started"));
    pump();
    auto* message = content->findChild<TransientMessageView*>();
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->lines(), QStringList({"Recording started"}));
}

TEST_F(AppDelegateTest, ASecondLaunchBringsTheSameWindowBackAndClosesTheOthers)
{
    struct Case {
        const char* name;
        std::function<void(AlwaysKeyWindow&)> before;
    };
    const Case cases[] = {
        {"visible", [](AlwaysKeyWindow&) {}},
        {"minimised", [](AlwaysKeyWindow& window) { window.setWindowState(Qt::WindowMinimized); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        delegate->launchBorderlessWindow();
        pump();
        AlwaysKeyWindow* first = delegate->borderlessWindow();
        c.before(*first);
        // A plain widget plays any other open window of the application; the relaunch is expected
        // to close it.
        auto* settings = new QWidget;
        settings->show();
        // Drops the lines of the first launch, so that the checks below see only what the second
        // one logs.
        takeLog();

        delegate->launchBorderlessWindow();
        pump();
        EXPECT_EQ(delegate->borderlessWindow(), first);
        EXPECT_EQ(mainWindowCount(), 1);
        EXPECT_TRUE(first->isVisible());
        EXPECT_FALSE(first->isMinimized());
        EXPECT_FALSE(settings->isVisible());
        // Focus lines may come too: when X reports the raised window's focus is its own.
        const QStringList log = takeLog();
        EXPECT_EQ(log.count(QStringLiteral("Borderless window already exists, bringing to front.")), 1) << log.join('\n').toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("Borderless window launched and shown.")));
        EXPECT_TRUE(events->isEmpty()) << "closing the other windows does not quit";
    }
}

TEST_F(AppDelegateTest, ClosingTheLaunchWindowWhileTheMainWindowOpensDoesNotQuit)
{
    auto* launch = new LaunchWindow;
    launch->show();
    pump();
    delegate->launchBorderlessWindow();
    pump();
    EXPECT_FALSE(launch->isVisible());
    EXPECT_TRUE(delegate->borderlessWindow()->isVisible());
    // A launch window closed on its own quits the application, as the quit path test shows. Here
    // the main window's launch is what closes it, and that must leave the event list empty.
    EXPECT_TRUE(events->isEmpty());
    EXPECT_FALSE(delegate->terminationInProgress());
}

} // namespace
} // namespace vidmira
