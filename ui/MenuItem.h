#pragma once

#include <QKeySequence>
#include <QString>

#include <functional>
#include <vector>

namespace vidmira::ui {

// One entry of a menu as the view-models describe it. The Qt layer only renders these, so
// every title, check mark and enabled state is decided by pure functions that tests read.
struct MenuItem {
    enum class Kind { action, checkbox, text, separator, submenu };
    enum class Tone { normal, dimmed, alert };

    Kind kind = Kind::action;
    QString title;
    // Keeps an entry of a list recognisable across rebuilds (a dongle id, a mode id).
    QString id;
    bool checked = false;
    bool enabled = true;
    // A hidden entry keeps its place and its action, so its shortcut comes back with it.
    bool visible = true;
    Tone tone = Tone::normal;
    QKeySequence shortcut;
    // Receives the requested new value of a checkbox; actions receive true.
    std::function<void(bool)> action;
    std::vector<MenuItem> children;

    static MenuItem separator() { return MenuItem{.kind = Kind::separator}; }
    static MenuItem text(QString title, Tone tone = Tone::normal)
    {
        return MenuItem{.kind = Kind::text, .title = std::move(title), .enabled = false, .tone = tone};
    }
};

using MenuItems = std::vector<MenuItem>;

} // namespace vidmira::ui
