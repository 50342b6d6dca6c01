#include "ui/settings/SettingsWindow.h"

#include "dongle/FirmwareFlasher.h"
#include "ui/settings/AudioPane.h"
#include "ui/settings/AutomationPane.h"
#include "ui/settings/CapturePane.h"
#include "ui/settings/DiagnosticsPane.h"
#include "ui/settings/EffectsPane.h"
#include "ui/settings/MirakeyPane.h"
#include "ui/settings/SettingsTabIcons.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace vidmira::ui {

namespace {

using PaneFactory = QWidget* (*)(SettingsContext& context, QWidget* parent);

template <typename Pane>
QWidget* makePane(SettingsContext& context, QWidget* parent)
{
    return new Pane(context, parent);
}

struct Tab {
    const char* title;
    const char* themeIcon;
    SettingsSymbol symbol;
    PaneFactory makePane;
};

const Tab settingsTabs[] = {
    {"Capture", "camera-video", SettingsSymbol::video, makePane<CapturePane>},
    {"Effects", "video-display", SettingsSymbol::tv, makePane<EffectsPane>},
    {"Audio", "audio-volume-high", SettingsSymbol::speaker, makePane<AudioPane>},
    {"Mirakey", "input-keyboard", SettingsSymbol::keyboard, makePane<MirakeyPane>},
    {"Automation", "system-run", SettingsSymbol::sparkles, makePane<AutomationPane>},
    {"Diagnostics", "utilities-system-monitor", SettingsSymbol::stethoscope, makePane<DiagnosticsPane>},
};

} // namespace

SettingsWindow::SettingsWindow(DeviceObj& deviceObj, MirakeyController& mirakey, AppPreferences& preferences,
                               AutomationWatcher* watcher, std::shared_ptr<platform::MountTable> mounts,
                               QWidget* parent)
    : QWidget(parent, Qt::Window)
    , firmwareFlasher_(std::make_unique<FirmwareFlasher>(std::move(mounts), FirmwareFlasher::installedFirmwareFolder()))
    , context_{deviceObj, mirakey, preferences, watcher, *firmwareFlasher_, std::nullopt}
{
    setWindowTitle(QStringLiteral("Vidmira Settings"));
    setFixedSize(width, height);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tabs_ = new QTabWidget(this);
    tabs_->setDocumentMode(true);
    for (const Tab& tab : settingsTabs)
        tabs_->addTab(tab.makePane(context_, tabs_), settingsTabIcon(QString::fromLatin1(tab.themeIcon), tab.symbol),
                      QString::fromLatin1(tab.title));
    layout->addWidget(tabs_);
}

// The panes go first: they use the flasher and the context.
SettingsWindow::~SettingsWindow() { delete tabs_; }

void SettingsWindowPresenter::show()
{
    if (!window_)
        window_ = makeWindow_();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

} // namespace vidmira::ui
