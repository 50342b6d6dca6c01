#pragma once

#include <QIcon>
#include <QString>

namespace vidmira::ui {

// The symbols of the settings tabs.
enum class SettingsSymbol { video, tv, speaker, keyboard, sparkles, stethoscope };

// The desktop theme's icon of that name, else our own drawing of the symbol.
QIcon settingsTabIcon(const QString& themeName, SettingsSymbol fallback);

// Our own drawing of the symbol, in the palette's text colour.
QIcon bundledSymbol(SettingsSymbol symbol);

} // namespace vidmira::ui
