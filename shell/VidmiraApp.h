#pragma once

#include "shell/LaunchScreen.h"
#include "shell/LaunchWindow.h"
#include "platform/video/CaptureSystem.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace vidmira {

class AppDelegate;
class DeviceObj;

// The application structure: it owns the launch window, checks camera access, starts
// device discovery and hands over to the main window once a device is in use.
class VidmiraApp : public QObject {
    Q_OBJECT

public:
    struct Camera {
        std::function<platform::CaptureAuthorization()> authorization;
        // Asks for access where the system asks the user; answers whether it was granted.
        std::function<bool()> requestAccess;
    };

    VidmiraApp(DeviceObj& deviceObj, AppDelegate& delegate, Camera camera, QObject* parent = nullptr);
    ~VidmiraApp() override;

    // The launch window appears (made hidden) and the permission check starts.
    void appear();

    void recheckCameraPermission();
    void applicationDidBecomeActive();
    // Another instance asked this one to come to the front.
    void raiseRequested();

    LaunchWindow* launchWindow() const { return launchWindow_; }
    bool permissionsChecked() const { return permissionsChecked_; }
    bool cameraDenied() const { return cameraDenied_; }
    bool showPermissionsAlert() const { return showPermissionsAlert_; }
    QMessageBox* permissionsAlert() const { return alert_; }

private:
    void checkPermissions(std::function<void(bool granted)> completion);
    void initializeApp();
    void permissionAnswered(bool granted);
    void mainWindowReadyChanged();
    void setShowPermissionsAlert(bool shown);
    // Re-reads what the launch window shows, and shows it when it must be seen.
    void refresh();

    DeviceObj& deviceObj_;
    AppDelegate& delegate_;
    Camera camera_;
    bool showPermissionsAlert_ = false;
    bool cameraDenied_ = false;
    bool permissionsChecked_ = false;
    bool initializationAnswered_ = false;
    bool launchWindowClosed_ = false;
    QPointer<LaunchWindow> launchWindow_;
    QPointer<QMessageBox> alert_;
};

} // namespace vidmira
