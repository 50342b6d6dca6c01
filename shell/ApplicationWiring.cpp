#include "shell/ApplicationWiring.h"

#include "shell/AlwaysKeyWindow.h"
#include "shell/AppDelegate.h"
#include "foundation/AppPreferences.h"
#include "foundation/Console.h"
#include "shell/CropWarningAlert.h"
#include "shell/QtDisplayWindows.h"
#include "shell/VidmiraApp.h"
#include "automation/VidmiraAutomationService.h"
#include "automation/actions/DesktopActionsBus.h"
#include "automation/watcher/AutomationWatcher.h"
#include "capture/DeviceObj.h"
#include "display/QtRenderContext.h"
#include "dongle/MirakeyController.h"
#include "platform/coro/SuspendedWaits.h"
#include "platform/desktop/SessionBusAddress.h"
#include "platform/desktop/SingleInstance.h"
#include "platform/desktop/WindowingPlatform.h"
#include "platform/dispatch/MainThread.h"
#include "platform/time/Clock.h"
#include "platform/volumes/linux/ProcMountTable.h"
#include "ui/MainMenus.h"
#include "ui/UpdaterViewModel.h"
#include "ui/settings/SettingsWindow.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>

namespace vidmira {

int runApplication(int argc, char** argv, const ApplicationHooks& hooks)
{
    platform::selectWindowingPlatform();
    const bool sessionBusPresent = platform::settleSessionBusAddress();
    configureVideoSurfaces();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vidmira"));
    QApplication::setDesktopFileName(QStringLiteral("vidmira"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/vidmira/vidmira.png")));
    // Closing the last window takes the orderly termination instead.
    QApplication::setQuitOnLastWindowClosed(false);
    Console::attachPlatformLog();

    platform::SingleInstance instance(platform::runtimeFolder(), "vidmira");
    switch (instance.acquire()) {
    case platform::SingleInstance::Outcome::otherRaised:
        std::fputs("Vidmira is already running; its window was brought to the front.\n", stderr);
        return 0;
    case platform::SingleInstance::Outcome::otherUnreachable:
        std::fputs("Vidmira is already running, but it did not answer.\n", stderr);
        return 1;
    case platform::SingleInstance::Outcome::first:
    case platform::SingleInstance::Outcome::unavailable:
        break;
    }

    if (hooks.prepare)
        hooks.prepare();

    // The settings store is handed from here to every part that keeps settings. The shared
    // parts are made over it before anything uses them; one the program installed while
    // preparing (the test bed's simulated capture and dongles) is kept.
    AppPreferences& preferences = AppPreferences::shared();
    DeviceObj::installApplicationShared(preferences);
    MirakeyController::installApplicationShared(preferences);
    VidmiraAutomationService::installApplicationShared(preferences);
    AutomationWatcher::installApplicationShared(preferences);

    DeviceObj& deviceObj = DeviceObj::shared();
    deviceObj.setDisplayWindowSystem(std::make_shared<QtDisplayWindows>());
    deviceObj.setBeepHandler([] { QApplication::beep(); });
    deviceObj.setCropWarningPresenter(showCropWarningAlert);

    AppDelegate delegate(deviceObj, makeLocalAutomationServer());
    deviceObj.setDisplayWindowLookup([&delegate]() -> std::shared_ptr<DisplayViewController> {
        const AlwaysKeyWindow* window = delegate.borderlessWindow();
        return window && window->isVisible() ? window->viewController() : nullptr;
    });

    ui::UpdaterViewModel updater(ui::UpdaterViewModel::buildFeedUrl(), ui::UpdaterViewModel::buildVersion());
    ui::MainMenus menus(*delegate.mainMenu(), deviceObj, MirakeyController::shared(), preferences, updater);
    // Decided once the application has finished launching; the Automation pane shows it.
    bool desktopActionsOffered = false;
    ui::SettingsWindowPresenter settings([&deviceObj, &preferences, &desktopActionsOffered] {
        auto window = std::make_unique<ui::SettingsWindow>(deviceObj, MirakeyController::shared(),
                                                           preferences, &AutomationWatcher::shared(),
                                                           std::make_shared<platform::ProcMountTable>());
        window->context().desktopActionsOffered = [&desktopActionsOffered] { return desktopActionsOffered; };
        return window;
    });
    menus.setSettingsOpener([&settings] { settings.show(); });

    const platform::CaptureSystemPtr captureSystem = deviceObj.captureSystem();
    VidmiraApp vidmiraApp(
        deviceObj, delegate,
        {.authorization = [captureSystem] { return captureSystem->authorization(platform::MediaType::video); },
         // Linux asks no question: a request answers with the state as it is.
         .requestAccess =
             [captureSystem] {
                 return captureSystem->authorization(platform::MediaType::video)
                     == platform::CaptureAuthorization::authorized;
             }});

    instance.setRaiseHandler([&vidmiraApp] { vidmiraApp.raiseRequested(); });

    delegate.setWatcherStart([] {
        if (AutomationWatcher& watcher = AutomationWatcher::shared(); watcher.enabled())
            watcher.start();
    });
    platform::postToMain([&delegate, &vidmiraApp, &desktopActionsOffered, sessionBusPresent] {
        delegate.applicationDidFinishLaunching();
        desktopActionsOffered = offerDesktopActions(VidmiraAutomationService::shared(), sessionBusPresent);
        vidmiraApp.appear();
    });
    const int status = QApplication::exec();
    settings.destroyWindow();
    // The watcher's loop runs on the main thread: it must see the stop and end while the
    // process still runs normally. A question to the model under way gets a moment to end.
    // The watcher itself, with a webhook post that may still be on its way, goes while the
    // application object still exists.
    AutomationWatcher& watcher = AutomationWatcher::shared();
    watcher.stop();
    const double giveUp = platform::processClock().uptime() + 2.0;
    while (watcher.loopUnderWay() && platform::processClock().uptime() < giveUp)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    AutomationWatcher::installShared(nullptr);
    // Requests still under way (on the automation socket, on the session bus) wait in
    // coroutines that nothing would resume once the loop has ended: they end now, with the
    // application object still there, releasing what they hold; their clients are closed
    // unanswered. A wait whose answer already came resumes on its turn of the loop.
    platform::endSuspendedWaits();
    const double waitsGiveUp = platform::processClock().uptime() + 2.0;
    while (platform::suspendedWaitCount() > 0 && platform::processClock().uptime() < waitsGiveUp)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!deviceObj.finishBackgroundWork()) {
        // Everything from here on would wait for that recognition or take away what it uses.
        // The termination's work is done, so the process ends at once.
        Console::log("Text recognition is still running; the application quits without waiting for it.");
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

} // namespace vidmira
