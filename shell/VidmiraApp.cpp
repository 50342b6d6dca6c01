/*
 * Runs the launch from the camera check to the main window. appear() asks for access, a grant
 * starts device initialisation, and the launch window closes once the controller reports the main
 * window ready. Each step records its outcome in a flag and then calls refresh(), which alone
 * works out the screen from the flags and the controller's state and shows the window or the alert
 * when needed. After a refusal, Try Again or a return to the application checks the access again.
 */
#include "shell/VidmiraApp.h"

#include "shell/AppDelegate.h"
#include "shell/CameraPermissionCheck.h"
#include "foundation/Console.h"
#include "shell/LaunchWindow.h"
#include "capture/DeviceObj.h"
#include "platform/dispatch/MainThread.h"
#include "ui/MainMenus.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

namespace vidmira {

VidmiraApp::VidmiraApp(DeviceObj& deviceObj, AppDelegate& delegate, Camera camera, QObject* parent)
    : QObject(parent), deviceObj_(deviceObj), delegate_(delegate), camera_(std::move(camera))
{
    // The window has no parent, so the destructor has to delete it.
    launchWindow_ = new LaunchWindow;
    // Settings, About, the updates and the Input Devices menu are needed before any capture
    // device is plugged in (pairing a dongle, the automation switches): the launch window
    // carries the menu bar as the main window does.
    ui::attachMainMenu(*launchWindow_, *delegate_.mainMenu());
    connect(launchWindow_, &LaunchWindow::tryAgainClicked, this, &VidmiraApp::recheckCameraPermission);
    // This also runs when mainWindowReadyChanged closes the window, and from then on refresh()
    // leaves the window alone.
    connect(launchWindow_, &LaunchWindow::closed, this, [this] { launchWindowClosed_ = true; });
    connect(&deviceObj_, &DeviceObj::mainWindowReadyChanged, this, &VidmiraApp::mainWindowReadyChanged);
    connect(&deviceObj_, &DeviceObj::devicesChanged, this, &VidmiraApp::refresh);
    connect(&deviceObj_, &DeviceObj::lastActivationFailedChanged, this, &VidmiraApp::refresh);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            applicationDidBecomeActive();
    });
}

VidmiraApp::~VidmiraApp()
{
    // The alert is a child of the launch window, so it goes first.
    delete alert_.data();
    delete launchWindow_.data();
}

void VidmiraApp::appear()
{
    // The window stays hidden until it has something to ask or to say.
    refresh();
    // The posted answer can run after this object is destroyed; the QPointer is then null and the
    // answer is dropped.
    QPointer<VidmiraApp> self(this);
    checkPermissions([self](bool granted) {
        platform::postToMain([self, granted] {
            if (self)
                self->permissionAnswered(granted);
        });
    });
}

void VidmiraApp::checkPermissions(std::function<void(bool)> completion)
{
    checkCameraPermission(camera_.authorization, camera_.requestAccess, completion);
}

void VidmiraApp::permissionAnswered(bool granted)
{
    permissionsChecked_ = true;
    cameraDenied_ = !granted;
    // This only prepares the alert. The refresh() below shows the window and then opens the alert
    // over it, so it has to come last.
    setShowPermissionsAlert(!granted);
    if (granted)
        initializeApp();
    refresh();
}

void VidmiraApp::initializeApp()
{
    // Both the first answer and a later recheck lead here, so devices already initialised are left
    // as they are.
    if (deviceObj_.hasInitializedDevices()) {
        Console::log("Skipping device initialization: already initialized.");
        return;
    }
    QPointer<VidmiraApp> self(this);
    deviceObj_.initializeDevices(true, [self] {
        platform::postToMain([self] {
            if (!self)
                return;
            if (!self->launchWindow_ || self->launchWindowClosed_)
                Console::log("No window available to set delegate.");
            // Until this is set, the "no devices" screen does not bring up the window, so a slow
            // start does not flash it. It is set even when the window is gone.
            self->initializationAnswered_ = true;
            self->refresh();
        });
    });
}

void VidmiraApp::recheckCameraPermission()
{
    // The recheck reads the state and never requests access; while access is still missing, the
    // screen and the alert stay as they are.
    if (camera_.authorization() != platform::CaptureAuthorization::authorized)
        return;
    cameraDenied_ = false;
    setShowPermissionsAlert(false);
    initializeApp();
    refresh();
}

void VidmiraApp::applicationDidBecomeActive()
{
    if (cameraDenied_)
        recheckCameraPermission();
}

void VidmiraApp::mainWindowReadyChanged()
{
    if (!deviceObj_.mainWindowReady())
        return;
    // The main window is launched before the launch window closes, so that the application is not
    // left between the two.
    delegate_.launchBorderlessWindow();
    if (launchWindow_ && !launchWindowClosed_)
        launchWindow_->close();
    refresh();
}

// The launch window is raised only if it is already visible; a hidden one stays hidden.
void VidmiraApp::raiseRequested()
{
    if (delegate_.bringMainWindowToFront())
        return;
    if (launchWindow_ && !launchWindowClosed_ && launchWindow_->isVisible()) {
        launchWindow_->raise();
        launchWindow_->activateWindow();
    }
}

void VidmiraApp::setShowPermissionsAlert(bool shown)
{
    showPermissionsAlert_ = shown;
    if (!shown) {
        if (alert_)
            alert_->close();
        return;
    }
    // An alert that already exists is kept, so repeated refusals do not stack boxes.
    if (alert_ || !launchWindow_)
        return;
    alert_ = new QMessageBox(QMessageBox::Warning, QString::fromUtf8(launchtext::alertTitle),
                             QString::fromUtf8(launchtext::alertMessage), QMessageBox::NoButton, launchWindow_);
    alert_->addButton(QMessageBox::Ok);
    alert_->setAttribute(Qt::WA_DeleteOnClose);
    // Clearing the flag on dismissal stops the next refresh() from opening the alert again.
    connect(alert_, &QMessageBox::finished, this, [this] { showPermissionsAlert_ = false; });
}

void VidmiraApp::refresh()
{
    if (!launchWindow_ || launchWindowClosed_)
        return;
    const LaunchState state{.permissionsChecked = permissionsChecked_,
                            .mainWindowReady = deviceObj_.mainWindowReady(),
                            .cameraDenied = cameraDenied_,
                            .hasDevices = !deviceObj_.devices().empty(),
                            .lastActivationFailed = deviceObj_.lastActivationFailed()};
    const LaunchScreen screen = chooseLaunchScreen(state);
    launchWindow_->setScreen(screen);
    // The window is shown here but never hidden: one already on screen stays and changes its page.
    // With access granted and no devices, it stays hidden until initialisation has answered, then
    // appears with the "no devices" page.
    if (launchWindowMustShow(screen, initializationAnswered_) && !launchWindow_->isVisible())
        launchWindow_->show();
    // The alert waits until its parent window is visible.
    if (showPermissionsAlert_ && alert_ && launchWindow_->isVisible() && !alert_->isVisible())
        alert_->open();
}

} // namespace vidmira
