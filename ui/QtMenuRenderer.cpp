#include "ui/QtMenuRenderer.h"

#include <QAction>
#include <QMenu>
#include <QPalette>
#include <QWidgetAction>
#include <QLabel>

namespace vidmira::ui {

namespace {

QColor toneColour(MenuItem::Tone tone, const QPalette& palette)
{
    switch (tone) {
    case MenuItem::Tone::alert:
        return QColor(Qt::red);
    case MenuItem::Tone::dimmed:
        return palette.color(QPalette::Disabled, QPalette::Text);
    case MenuItem::Tone::normal:
        break;
    }
    return palette.color(QPalette::Active, QPalette::Text);
}

void addItem(QMenu& menu, const MenuItem& item)
{
    switch (item.kind) {
    case MenuItem::Kind::separator:
        menu.addSeparator();
        return;
    case MenuItem::Kind::text: {
        // A label keeps the line's colour: a disabled action would always be drawn grey.
        auto* label = new QLabel(item.title, &menu);
        label->setContentsMargins(12, 3, 12, 3);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, toneColour(item.tone, menu.palette()));
        label->setPalette(palette);
        auto* action = new QWidgetAction(&menu);
        action->setText(item.title);
        action->setEnabled(false);
        action->setDefaultWidget(label);
        action->setObjectName(item.id);
        menu.addAction(action);
        return;
    }
    case MenuItem::Kind::submenu: {
        QMenu* sub = menu.addMenu(item.title);
        sub->menuAction()->setEnabled(item.enabled);
        sub->menuAction()->setObjectName(item.id);
        renderMenu(*sub, item.children);
        return;
    }
    case MenuItem::Kind::action:
    case MenuItem::Kind::checkbox:
        break;
    }
    QAction* action = menu.addAction(item.title);
    action->setObjectName(item.id);
    action->setEnabled(item.enabled);
    action->setShortcut(item.shortcut);
    if (item.kind == MenuItem::Kind::checkbox) {
        action->setCheckable(true);
        action->setChecked(item.checked);
    }
    if (item.action) {
        // The check mark is put back to the published state: a request only changes it
        // when the state it reflects changes and the menu is built again.
        const bool checked = item.checked;
        const bool checkable = item.kind == MenuItem::Kind::checkbox;
        QObject::connect(action, &QAction::triggered, action, [action, checked, checkable, run = item.action] {
            if (checkable)
                action->setChecked(checked);
            run(checkable ? !checked : true);
        });
    }
}

} // namespace

void renderMenu(QMenu& menu, const MenuItems& items)
{
    for (QAction* old : menu.actions()) {
        menu.removeAction(old);
        if (old->parent() == &menu || (old->menu() && old->menu()->parent() == &menu))
            old->deleteLater();
    }
    for (const MenuItem& item : items)
        addItem(menu, item);
}

} // namespace vidmira::ui
