#include "ui/ApplicationMenuModel.h"

namespace vidmira::ui {

MenuItems viewMenuItems(const ViewMenuState& state, ViewMenuActions& actions)
{
    MenuItems items;
    items.push_back({.kind = MenuItem::Kind::checkbox, .title = QStringLiteral("Enhanced Upscaling"),
                     .id = QStringLiteral("enhancedUpscaling"), .checked = state.metalFXEnabled,
                     .action = [&actions](bool on) { actions.setEnhancedUpscaling(on); }});

    MenuItem sharpening{.kind = MenuItem::Kind::submenu, .title = QStringLiteral("Image Sharpening"),
                        .id = QStringLiteral("imageSharpening")};
    for (int level = 0; level < sharpeningLevelTitles.size(); ++level) {
        sharpening.children.push_back({.kind = MenuItem::Kind::checkbox, .title = sharpeningLevelTitles[level],
                                       .id = QString::number(level), .checked = state.sharpeningStrength == level,
                                       .action = [&actions, level](bool on) {
                                           if (on)
                                               actions.setSharpeningStrength(level);
                                       }});
    }
    items.push_back(std::move(sharpening));

    items.push_back({.kind = MenuItem::Kind::checkbox, .title = QStringLiteral("Metrics Overlay"),
                     .id = QStringLiteral("metricsOverlay"), .checked = state.metricsOverlayEnabled,
                     .action = [&actions](bool on) { actions.setMetricsOverlay(on); }});
    // Without an effect there is nothing to switch on.
    items.push_back({.kind = MenuItem::Kind::checkbox,
                     .title = state.currentEffectName ? QStringLiteral("Display Effect: ") + *state.currentEffectName
                                                      : QStringLiteral("Display Effect"),
                     .id = QStringLiteral("displayEffect"), .checked = state.effectsEnabled,
                     .enabled = state.currentEffectName.has_value(),
                     .shortcut = QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E),
                     .action = [&actions](bool on) { actions.setDisplayEffects(on); }});
    items.push_back(MenuItem::separator());
    return items;
}

MenuItem checkForUpdatesItem(bool canCheckForUpdates)
{
    return {.kind = MenuItem::Kind::action, .title = QStringLiteral("Check for Updates…"),
            .id = QStringLiteral("checkForUpdates"), .enabled = canCheckForUpdates};
}

} // namespace vidmira::ui
