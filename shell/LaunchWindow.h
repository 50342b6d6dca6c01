#pragma once

#include "shell/LaunchScreen.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace vidmira {

// The launch window's texts.
namespace launchtext {
inline constexpr const char* title = "Vidmira";
inline constexpr const char* permissionHeadline = "Camera Permission Required";
// Linux asks no question: access to a capture node comes from the "video" group (or an
// access list the desktop grants), so the texts name that fix instead of a settings page.
inline constexpr const char* permissionCallout =
    "Vidmira needs camera access to display video from your capture devices. Add your account to the \"video\" "
    "group (sudo usermod -aG video $USER) and sign in again, or give your account access to the capture device, "
    "then click Try Again.";
inline constexpr const char* tryAgain = "Try Again";
inline constexpr const char* noDevices = "No devices connected.";
inline constexpr const char* alertTitle = "Camera Permission Required";
inline constexpr const char* alertMessage =
    "Camera permission is required for this application to work. Add your account to the \"video\" group and "
    "sign in again, or give your account access to the capture device, then return to Vidmira - it picks up "
    "the change automatically.";
} // namespace launchtext

// The small window that exists while the application checks camera access and waits for a
// capture device. It is made hidden; it shows itself only when asked to.
class LaunchWindow : public QWidget {
    Q_OBJECT

public:
    LaunchWindow();

    void setScreen(LaunchScreen screen);
    LaunchScreen screen() const { return screen_; }
    // The text the current screen shows (its headline), empty for the progress screens.
    QString shownText() const;

    static constexpr QSize contentSize{600, 400};

signals:
    void tryAgainClicked();
    // The user (or the window manager) closed the window.
    void closed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QStackedLayout* screens_ = nullptr;
    QWidget* pages_[4] = {};
    QLabel* noDevicesLabel_ = nullptr;
    QLabel* permissionHeadline_ = nullptr;
    LaunchScreen screen_ = LaunchScreen::waiting;
};

} // namespace vidmira
