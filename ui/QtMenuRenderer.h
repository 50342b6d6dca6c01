#pragma once

#include "ui/MenuItem.h"

class QMenu;

namespace vidmira::ui {

// Replaces the content of a Qt menu with the given items; submenus are rebuilt too.
void renderMenu(QMenu& menu, const MenuItems& items);

} // namespace vidmira::ui
