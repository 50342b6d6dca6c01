#pragma once

#include "shell/AlwaysKeyWindow.h"
#include "automation/AutomationServerControl.h"

#include "platform/desktop/TerminationSignals.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QMenuBar;

namespace vidmira {

class AutomationActivitySource;
class WindowControlsTarget;

class AlwaysKeyWindow;
class DeviceObj;

// Runs the launch sequence, keeps the main menu free of menus the application does not
// offer, makes the borderless main window, and turns every request to quit (the Quit
// command, closing the last window, a termination signal, the session ending) into one
// orderly shutdown: the automation server stops, the capture engine drains, and only then
// does the application end, with exit status 0.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    AppDelegate(DeviceObj& deviceObj, std::unique_ptr<AutomationServerControl> automationServer,
                QObject* parent = nullptr);
    ~AppDelegate() override;

    void applicationDidFinishLaunching();
    // Runs each time the event loop has handled its pending work.
    void applicationDidUpdate();
    static constexpr bool applicationShouldTerminateAfterLastWindowClosed() { return true; }

    // The answer to a termination request: always later, once the drain has finished.
    enum class TerminateReply { terminateLater };
    TerminateReply applicationShouldTerminate();
    bool terminationInProgress() const { return terminationInProgress_; }
    // How termination is confirmed once capture has drained; by default the event loop
    // ends with status 0.
    void setTerminationConfirmation(std::function<void()> confirm) { confirm_ = std::move(confirm); }
    // How capture drains before termination is confirmed; by default the capture
    // controller's prepareForTermination.
    using CaptureDrain = std::function<void(std::function<void()> completion)>;
    void setCaptureDrain(CaptureDrain drain) { drain_ = std::move(drain); }
    // The launch's step that starts the screen watcher when it is enabled; none by default.
    void setWatcherStart(std::function<void()> start) { startWatcher_ = std::move(start); }

    void pruneHiddenTopLevelMenus();
    // Shows the main window, making it when needed, and closes every other window.
    void launchBorderlessWindow();
    // Brings the existing main window to the front, restored when minimised; false when
    // there is none.
    bool bringMainWindowToFront();

    QMenuBar* mainMenu() const { return mainMenu_.get(); }
    QAction* quitAction() const { return quitAction_; }
    AlwaysKeyWindow* borderlessWindow() const { return borderlessWindow_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void terminateIfNoWindowIsVisible();

    DeviceObj& deviceObj_;
    bool terminationInProgress_ = false;
    bool menuObserverRegistered_ = false;
    std::unique_ptr<AutomationServerControl> localAutomationServer_;
    std::unique_ptr<AutomationActivitySource> automationActivity_;
    std::unique_ptr<WindowControlsTarget> windowControlsTarget_;
    std::unique_ptr<QMenuBar> mainMenu_;
    QAction* quitAction_ = nullptr;
    QPointer<AlwaysKeyWindow> borderlessWindow_;
    std::function<void()> confirm_;
    CaptureDrain drain_;
    std::function<void()> startWatcher_;
    platform::TerminationSignals terminationSignals_;
};

} // namespace vidmira
