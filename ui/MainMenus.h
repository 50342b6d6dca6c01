#pragma once

#include "ui/AboutWindow.h"
#include "ui/ApplicationMenuModel.h"

#include <QObject>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QMenuBar;

namespace vidmira {
class AppPreferences;
class DeviceObj;
class MirakeyController;
}

namespace vidmira::ui {

class DeviceMenu;
class UpdaterViewModel;

// The menus of the main menu bar: the "Vidmira" menu's commands above its Quit item, then
// the "Edit", "View", "Input Devices" and "Help" menus.
class MainMenus : public QObject, private ViewMenuActions {
    Q_OBJECT

public:
    MainMenus(QMenuBar& bar, DeviceObj& deviceObj, MirakeyController& mirakey, AppPreferences& preferences,
              UpdaterViewModel& updater);
    ~MainMenus() override;

    // Settings… stays disabled until something can open the settings window.
    void setSettingsOpener(std::function<void()> open);

    AboutWindowPresenter& about() { return about_; }
    QAction* aboutAction() const { return aboutAction_; }
    QAction* updateAction() const { return updateAction_; }
    QAction* settingsAction() const { return settingsAction_; }

private:
    void rebuildView();
    void setEnhancedUpscaling(bool on) override;
    void setSharpeningStrength(int level) override;
    void setMetricsOverlay(bool on) override;
    void setDisplayEffects(bool on) override;

    DeviceObj& deviceObj_;
    UpdaterViewModel& updater_;
    AboutWindowPresenter about_;
    QAction* aboutAction_ = nullptr;
    QAction* updateAction_ = nullptr;
    QAction* settingsAction_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    std::function<void()> openSettings_;
};

// Makes the menu bar's commands work on a window: their shortcuts work while every menu
// is closed, and the menus show in a bar along the window's top edge while the pointer
// rests there (the window has no frame of its own to hold a menu bar).
void attachMainMenu(QWidget& window, QMenuBar& bar);

} // namespace vidmira::ui
