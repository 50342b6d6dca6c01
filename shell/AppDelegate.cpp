/*
 * Steers the application from launch to exit. At launch it starts the services and the menu watch,
 * and launchBorderlessWindow then builds the main window or raises the existing one. Quit requests
 * from the menu, signals, the quit event and the last closed window meet in
 * applicationShouldTerminate, which stops the automation server and gives drain_ a completion that
 * calls confirm_. Work that has to wait a turn of the event loop is posted with a QPointer to the
 * delegate, so it does nothing once the delegate is gone.
 */
#include "shell/AppDelegate.h"

#include "shell/AlwaysKeyWindow.h"
#include "foundation/AppPreferences.h"
#include "foundation/Console.h"
#include "shell/DisplayContent.h"
#include "shell/MainWindowOverlays.h"
#include "shell/MenuPruning.h"
#include "shell/QtDisplayWindows.h"
#include "shell/SaveErrorAlert.h"
#include "capture/DeviceObj.h"
#include "windowsizing/MainWindowGeometry.h"
#include "automation/activity/AutomationActivitySource.h"
#include "display/overlays/WidgetWindowControlsTarget.h"
#include "platform/dispatch/MainThread.h"
#include "ui/MainMenus.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

namespace vidmira {

// Members are built in the order the header declares them. terminationSignals_ is last there, so
// confirm_ and drain_ are already set when a signal can first lead to applicationShouldTerminate.
AppDelegate::AppDelegate(DeviceObj& deviceObj, std::unique_ptr<AutomationServerControl> automationServer,
                         QObject* parent)
    : QObject(parent)
    , deviceObj_(deviceObj)
    , localAutomationServer_(std::move(automationServer))
    , automationActivity_(makeAutomationActivitySource())
    , windowControlsTarget_(std::make_unique<WidgetWindowControlsTarget>(
          // Each click acts on the window that is the main display window at that moment.
          [&deviceObj] { return QtDisplayWindows::widgetOf(deviceObj.mainDisplayWindow()); },
          [this] { applicationShouldTerminate(); }))
    , mainMenu_(std::make_unique<QMenuBar>())
    , confirm_([] { QCoreApplication::exit(0); })
    , drain_([&deviceObj](std::function<void()> completion) { deviceObj.prepareForTermination(std::move(completion)); })
    // SIGINT, SIGTERM and SIGHUP (the terminal or the session going away) take the same path.
    , terminationSignals_([this](int) { applicationShouldTerminate(); })
{
    auto* appMenu = mainMenu_->addMenu(QStringLiteral("Vidmira"));
    quitAction_ = appMenu->addAction(QStringLiteral("Quit Vidmira"));
    quitAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quitAction_->setShortcutContext(Qt::WindowShortcut);
    connect(quitAction_, &QAction::triggered, this, [this] { applicationShouldTerminate(); });
    installSaveErrorAlertPresenter(deviceObj_);

    // The session ending and QCoreApplication::quit() arrive as the application's quit
    // event, closing a window as its close event; both take the orderly path (see
    // eventFilter).
    qApp->installEventFilter(this);
    // aboutToBlock comes just before the event loop goes to sleep. Without a dispatcher, pruning
    // still runs from the posted calls.
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &AppDelegate::applicationDidUpdate);
}

AppDelegate::~AppDelegate()
{
    qApp->removeEventFilter(this);
    // The window goes first, while the controls target and activity source handed to its overlays
    // still exist; members are destroyed only after this body. The QPointer is null if the window
    // is already gone, and deleting null does nothing.
    delete borderlessWindow_.data();
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp && event->type() == QEvent::Quit) {
        applicationShouldTerminate();
        // Swallowing the event keeps the event loop running, so the drain can finish before
        // confirm_ ends the application.
        return true;
    }
    if (event->type() == QEvent::Close && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
        // Looked at one turn later: the close may still be refused, and the launch window
        // closes just before the main window shows.
        QPointer<AppDelegate> self(this);
        platform::postToMain([self] {
            if (self)
                self->terminateIfNoWindowIsVisible();
        });
    }
    // The event arrives while the menu bar is being changed, so pruning waits a turn rather than
    // removing entries in the middle of that change.
    if (menuObserverRegistered_ && watched == mainMenu_.get() && event->type() == QEvent::ActionAdded) {
        QPointer<AppDelegate> self(this);
        platform::postToMain([self] {
            if (self)
                self->pruneHiddenTopLevelMenus();
        });
    }
    return QObject::eventFilter(watched, event);
}

void AppDelegate::applicationDidFinishLaunching()
{
    Console::log("Application Did Finish Launching");
    deviceObj_.startTextRecognitionPrewarmIfNeeded();
    if (startWatcher_)
        startWatcher_();
    localAutomationServer_->start();
    if (!menuObserverRegistered_) {
        // Opens the ActionAdded branch of eventFilter; menus added before launch has finished post
        // no pruning of their own.
        menuObserverRegistered_ = true;
        mainMenu_->installEventFilter(this);
    }
    QPointer<AppDelegate> self(this);
    platform::postToMain([self] {
        if (self)
            self->pruneHiddenTopLevelMenus();
    });
}

void AppDelegate::applicationDidUpdate()
{
    pruneHiddenTopLevelMenus();
}

void AppDelegate::pruneHiddenTopLevelMenus()
{
    vidmira::pruneHiddenTopLevelMenus(mainMenu_.get());
}

AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate()
{
    // The flag is set before the drain starts and never cleared, so a second Ctrl+Q or a window
    // closed during the drain neither stops the server again nor starts another drain.
    if (terminationInProgress_)
        return TerminateReply::terminateLater;
    terminationInProgress_ = true;
    Console::log("Application is closing. Draining capture, rendering, and recognition work.");
    localAutomationServer_->stop();
    QPointer<AppDelegate> self(this);
    drain_([self] {
        // confirm_ is looked up when the drain ends, so a confirmation set in the meantime is the
        // one that runs.
        if (self && self->confirm_)
            self->confirm_();
    });
    return TerminateReply::terminateLater;
}

void AppDelegate::terminateIfNoWindowIsVisible()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Any visible window keeps the application running, not just the main one. Qt counts a
        // minimised window as visible, so minimising does not lead to a quit.
        if (widget->isWindow() && widget->isVisible())
            return;
    }
    if (applicationShouldTerminateAfterLastWindowClosed())
        applicationShouldTerminate();
}

bool AppDelegate::bringMainWindowToFront()
{
    if (!borderlessWindow_)
        return false;
    // A minimised window is restored, never replaced: a second main window would forward
    // every key to the dongle twice.
    if (borderlessWindow_->isMinimized())
        borderlessWindow_->setWindowState(borderlessWindow_->windowState() & ~Qt::WindowMinimized);
    borderlessWindow_->show();
    borderlessWindow_->raise();
    borderlessWindow_->activateWindow();
    return true;
}

void AppDelegate::launchBorderlessWindow()
{
    // A launch request that arrives during the drain must not open a new window.
    if (terminationInProgress_)
        return;
    for (QWidget* widget : QtDisplayWindows::orderedTopLevelWidgets()) {
        // The menu bar is made without a parent and can itself count as a top-level widget, so it
        // is spared. Main windows are spared too, since an existing one is raised below.
        if (widget != mainMenu_.get() && !qobject_cast<AlwaysKeyWindow*>(widget))
            widget->close();
    }

    if (bringMainWindowToFront()) {
        Console::log("Borderless window already exists, bringing to front.");
        return;
    }

    auto* window = new AlwaysKeyWindow;
    ui::attachMainMenu(*window, *mainMenu_);
    DisplayContent content = makeDisplayContent(*window, deviceObj_);
    hostMainWindowOverlays(content.view, *windowControlsTarget_, *automationActivity_, AppPreferences::shared());
    window->setContent(content.view, content.controller);
    deviceObj_.setViewController(content.controller);
    deviceObj_.resizeWindowToMatchActiveFormat();

    // Placed after the resize above because the origin depends on the window's size at this
    // moment. If there is no screen at all, the window stays where it is.
    if (QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen()) {
        const QPointF origin = centredOrigin(QRectF(screen->availableGeometry()), QSizeF(window->size()));
        window->move(origin.toPoint());
    }
    window->show();
    window->raise();
    window->activateWindow();
    Console::log("Borderless window launched and shown.");
    // Until here borderlessWindow() returns null, also to code run by the calls above. From now on
    // another launch raises this window, and the QPointer clears itself if the window is
    // destroyed, so a later launch makes a new one.
    borderlessWindow_ = window;
}

} // namespace vidmira
