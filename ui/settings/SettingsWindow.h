#pragma once

#include "ui/settings/SettingsContext.h"

#include <QWidget>

#include <functional>
#include <memory>

class QTabWidget;

namespace vidmira::platform {
class MountTable;
}

namespace vidmira::ui {

// The settings window: one fixed-size, non-modal window of six tabs. It owns the firmware
// flasher and the context every pane shares, for as long as it lives.
class SettingsWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int width = 610;
    static constexpr int height = 600;

    SettingsWindow(DeviceObj& deviceObj, MirakeyController& mirakey, AppPreferences& preferences,
                   AutomationWatcher* watcher, std::shared_ptr<platform::MountTable> mounts,
                   QWidget* parent = nullptr);
    ~SettingsWindow() override;

    QTabWidget* tabs() const { return tabs_; }
    SettingsContext& context() { return context_; }

private:
    std::unique_ptr<FirmwareFlasher> firmwareFlasher_;
    SettingsContext context_;
    QTabWidget* tabs_ = nullptr;
};

// Keeps the one settings window: made when first asked for, then shown, raised and
// focused on every later request, with its tabs as the user left them.
class SettingsWindowPresenter {
public:
    using WindowFactory = std::function<std::unique_ptr<SettingsWindow>()>;

    explicit SettingsWindowPresenter(WindowFactory makeWindow)
        : makeWindow_(std::move(makeWindow))
    {
    }

    void show();
    SettingsWindow* window() const { return window_.get(); }
    // Destroys the window, if one was made: at quit, before the controllers it shows go.
    void destroyWindow() { window_.reset(); }

private:
    WindowFactory makeWindow_;
    std::unique_ptr<SettingsWindow> window_;
};

} // namespace vidmira::ui
