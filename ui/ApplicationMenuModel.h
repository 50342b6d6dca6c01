#pragma once

#include "ui/MenuItem.h"

#include <QStringList>

#include <optional>

namespace vidmira::ui {

// The four levels of image sharpening; a level's position is its stored value.
inline const QStringList sharpeningLevelTitles{QStringLiteral("Off"), QStringLiteral("Low"),
                                               QStringLiteral("Medium"), QStringLiteral("High")};

// The published state the View menu's display options are a function of.
struct ViewMenuState {
    bool metalFXEnabled = false;
    int sharpeningStrength = 0;
    bool metricsOverlayEnabled = false;
    bool effectsEnabled = false;
    // The name of the selected effect; absent while none is selected.
    std::optional<QString> currentEffectName;
};

class ViewMenuActions {
public:
    virtual ~ViewMenuActions() = default;
    virtual void setEnhancedUpscaling(bool on) = 0;
    virtual void setSharpeningStrength(int level) = 0;
    virtual void setMetricsOverlay(bool on) = 0;
    virtual void setDisplayEffects(bool on) = 0;
};

// "Enhanced Upscaling", the "Image Sharpening" submenu, "Metrics Overlay" and the display
// effect's switch, then a separator.
MenuItems viewMenuItems(const ViewMenuState& state, ViewMenuActions& actions);

// The update command is enabled only while the update service says a check may run.
MenuItem checkForUpdatesItem(bool canCheckForUpdates);

} // namespace vidmira::ui
