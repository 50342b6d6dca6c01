#include "ui/MainMenus.h"

#include "foundation/Console.h"
#include "capture/DeviceObj.h"
#include "ui/DeviceMenu.h"
#include "ui/EditMenu.h"
#include "ui/MenuBarReveal.h"
#include "ui/QtMenuRenderer.h"
#include "ui/UpdaterViewModel.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>

#ifndef VIDMIRA_PUBLISHER
#define VIDMIRA_PUBLISHER ""
#endif

namespace vidmira::ui {

namespace {

QMenu* applicationMenu(QMenuBar& bar)
{
    for (QAction* action : bar.actions()) {
        if (action->menu() && action->text() == QLatin1String("Vidmira"))
            return action->menu();
    }
    return bar.addMenu(QStringLiteral("Vidmira"));
}

// Commands with a shortcut are window-wide so that they work on whichever window is used.
QAction* command(QObject* parent, const QString& title, const QKeySequence& shortcut = {})
{
    auto* action = new QAction(title, parent);
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    return action;
}

} // namespace

MainMenus::MainMenus(QMenuBar& bar, DeviceObj& deviceObj, MirakeyController& mirakey, AppPreferences& preferences,
                     UpdaterViewModel& updater)
    : QObject(&bar)
    , deviceObj_(deviceObj)
    , updater_(updater)
    , about_([] { return aboutContent(UpdaterViewModel::buildVersion(), QStringLiteral(VIDMIRA_PUBLISHER),
                                      QDate::currentDate()); },
             applicationIcon())
{
    QMenu* appMenu = applicationMenu(bar);
    QAction* first = appMenu->actions().isEmpty() ? nullptr : appMenu->actions().first();

    aboutAction_ = command(appMenu, QStringLiteral("About Vidmira"));
    connect(aboutAction_, &QAction::triggered, this, [this] { about_.showAboutWindow(); });
    const MenuItem update = checkForUpdatesItem(updater_.canCheckForUpdates());
    updateAction_ = command(appMenu, update.title);
    updateAction_->setEnabled(update.enabled);
    connect(&updater_, &UpdaterViewModel::canCheckForUpdatesChanged, updateAction_,
            [this] { updateAction_->setEnabled(checkForUpdatesItem(updater_.canCheckForUpdates()).enabled); });
    connect(updateAction_, &QAction::triggered, &updater_, &UpdaterViewModel::checkForUpdates);
    connect(&updater_, &UpdaterViewModel::checkFinished, this, [this](const UpdateCheckResult& result) {
        // The release page is offered as a link; nothing is fetched from it.
        auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Check for Updates…"),
                                    updateCheckMessage(result, updater_.runningVersion()), QMessageBox::Ok);
        box->setAttribute(Qt::WA_DeleteOnClose);
        if (result.kind == UpdateCheckResult::Kind::newer) {
            QPushButton* open = box->addButton(QStringLiteral("Open Release Page"), QMessageBox::ActionRole);
            const QUrl page = result.release->page;
            connect(open, &QPushButton::clicked, [page] { QDesktopServices::openUrl(page); });
        }
        box->show();
    });
    settingsAction_ = command(appMenu, QStringLiteral("Settings…"), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settingsAction_->setMenuRole(QAction::PreferencesRole);
    settingsAction_->setEnabled(false);
    connect(settingsAction_, &QAction::triggered, this, [this] {
        if (openSettings_)
            openSettings_();
    });
    appMenu->insertAction(first, aboutAction_);
    appMenu->insertAction(first, updateAction_);
    appMenu->insertSeparator(first);
    appMenu->insertAction(first, settingsAction_);
    if (first)
        appMenu->insertSeparator(first);

    QMenu* edit = bar.addMenu(QStringLiteral("Edit"));
    new EditMenu(*edit, deviceObj, mirakey, [] { QApplication::beep(); });

    viewMenu_ = bar.addMenu(QStringLiteral("View"));
    connect(viewMenu_, &QMenu::aboutToShow, this, &MainMenus::rebuildView);
    for (auto signal : {&DeviceObj::metalFXEnabledChanged, &DeviceObj::sharpeningStrengthChanged,
                        &DeviceObj::metricsOverlayEnabledChanged})
        connect(&deviceObj_, signal, this, &MainMenus::rebuildView);
    // The catalogue token changes when effects are reloaded, which may rename the selected one.
    for (auto signal : {&EffectSelection::effectsEnabledChanged, &EffectSelection::selectedEffectIDChanged,
                        &EffectSelection::effectCatalogTokenChanged})
        connect(&deviceObj_.effects(), signal, this, &MainMenus::rebuildView);
    rebuildView();

    QMenu* devices = bar.addMenu(QStringLiteral("Input Devices"));
    new DeviceMenu(*devices, deviceObj, mirakey, preferences);

    QMenu* help = bar.addMenu(QStringLiteral("Help"));
    QAction* helpAction = help->addAction(QStringLiteral("Vidmira Help"));
    connect(helpAction, &QAction::triggered, this, [this] { about_.showAboutWindow(); });
}

MainMenus::~MainMenus() = default;

void MainMenus::setSettingsOpener(std::function<void()> open)
{
    openSettings_ = std::move(open);
    settingsAction_->setEnabled(bool(openSettings_));
}

void MainMenus::rebuildView()
{
    const VideoEffect* effect = deviceObj_.effects().currentEffect();
    renderMenu(*viewMenu_, viewMenuItems({.metalFXEnabled = deviceObj_.metalFXEnabled(),
                                          .sharpeningStrength = deviceObj_.sharpeningStrength(),
                                          .metricsOverlayEnabled = deviceObj_.metricsOverlayEnabled(),
                                          .effectsEnabled = deviceObj_.effects().effectsEnabled(),
                                          .currentEffectName = effect ? std::optional(effect->name) : std::nullopt},
                                         *this));
}

void MainMenus::setEnhancedUpscaling(bool on)
{
    deviceObj_.setMetalFXEnabled(on);
    Console::log(QStringLiteral("🔧 Enhanced Upscaling toggled to ") + (on ? QStringLiteral("true") : QStringLiteral("false")));
}

void MainMenus::setSharpeningStrength(int level)
{
    deviceObj_.setSharpeningStrength(level);
    Console::log(QStringLiteral("🔧 Sharpening set to ") + sharpeningLevelTitles.value(level));
}

void MainMenus::setMetricsOverlay(bool on)
{
    deviceObj_.setMetricsOverlayEnabled(on);
    Console::log(QStringLiteral("🔧 Metrics overlay turned ") + (on ? QStringLiteral("on") : QStringLiteral("off")));
}

void MainMenus::setDisplayEffects(bool on)
{
    deviceObj_.effects().setEffectsEnabled(on);
    Console::log(QStringLiteral("🔧 Display effects turned ") + (on ? QStringLiteral("on") : QStringLiteral("off")));
}

namespace {

void addShortcutActions(QWidget& window, const QList<QAction*>& actions)
{
    for (QAction* action : actions) {
        if (QMenu* menu = action->menu())
            addShortcutActions(window, menu->actions());
        else if (!action->shortcut().isEmpty() && !window.actions().contains(action))
            window.addAction(action);
    }
}

} // namespace

void attachMainMenu(QWidget& window, QMenuBar& bar)
{
    addShortcutActions(window, bar.actions());
    new MenuBarReveal(window, bar);
}

} // namespace vidmira::ui
