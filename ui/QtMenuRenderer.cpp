#include "ui/QtMenuRenderer.h"

#include <QAction>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QWidgetAction>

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

// Holds the connection from an action to the item's current handler; a rebuild replaces it.
class ActionBinding final : public QObject {
public:
    using QObject::QObject;
    QMetaObject::Connection connection;
};

void bind(QAction& action, const MenuItem& item)
{
    if (auto* old = action.findChild<ActionBinding*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Disconnected at once: the action may be triggered again before the old binding
        // is deleted, and a handler that rebuilt its own menu is still running.
        QObject::disconnect(old->connection);
        old->setParent(nullptr);
        old->deleteLater();
    }
    if (!item.action)
        return;
    auto* binding = new ActionBinding(&action);
    // The check mark is put back to the published state: a request only changes it when
    // the state it reflects changes and the menu is built again.
    const bool checked = item.checked;
    const bool checkable = item.kind == MenuItem::Kind::checkbox;
    QAction* target = &action;
    binding->connection = QObject::connect(&action, &QAction::triggered, binding,
                                           [target, checked, checkable, run = item.action] {
                                               if (checkable)
                                                   target->setChecked(checked);
                                               run(checkable ? !checked : true);
                                           });
}

// A submenu goes with its action; the action alone would leave the menu behind.
void discard(QAction* action)
{
    if (!action)
        return;
    if (QMenu* sub = action->menu())
        sub->deleteLater();
    else
        action->deleteLater();
}

// Actions and submenus of the previous build that a new item with the same id takes over,
// so that a shortcut a window took stays the same action across rebuilds.
using Reusable = QHash<QString, QAction*>;

void addItem(QMenu& menu, const MenuItem& item, Reusable& reusable)
{
    QAction* reused = item.id.isEmpty() ? nullptr : reusable.take(item.id);
    switch (item.kind) {
    case MenuItem::Kind::separator:
        menu.addSeparator()->setVisible(item.visible);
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
        action->setVisible(item.visible);
        action->setDefaultWidget(label);
        action->setObjectName(item.id);
        menu.addAction(action);
        discard(reused);
        return;
    }
    case MenuItem::Kind::submenu: {
        QMenu* sub = reused && reused->menu() ? reused->menu() : nullptr;
        if (sub) {
            sub->setTitle(item.title);
            menu.addMenu(sub);
        } else {
            discard(reused);
            sub = menu.addMenu(item.title);
        }
        sub->menuAction()->setEnabled(item.enabled);
        sub->menuAction()->setVisible(item.visible);
        sub->menuAction()->setObjectName(item.id);
        renderMenu(*sub, item.children);
        return;
    }
    case MenuItem::Kind::action:
    case MenuItem::Kind::checkbox:
        break;
    }
    QAction* action = reused && !reused->menu() && !qobject_cast<QWidgetAction*>(reused) ? reused : nullptr;
    if (action) {
        action->setText(item.title);
        menu.addAction(action);
    } else {
        discard(reused);
        action = menu.addAction(item.title);
    }
    action->setObjectName(item.id);
    action->setEnabled(item.enabled);
    action->setVisible(item.visible);
    action->setShortcut(item.shortcut);
    action->setCheckable(item.kind == MenuItem::Kind::checkbox);
    action->setChecked(item.kind == MenuItem::Kind::checkbox && item.checked);
    bind(*action, item);
}

bool ownedBy(const QAction* action, const QMenu& menu)
{
    return action->parent() == &menu || (action->menu() && action->menu()->parent() == &menu);
}

} // namespace

void renderMenu(QMenu& menu, const MenuItems& items)
{
    Reusable reusable;
    for (QAction* old : menu.actions()) {
        menu.removeAction(old);
        if (!ownedBy(old, menu))
            continue;
        if (!old->objectName().isEmpty() && !reusable.contains(old->objectName()))
            reusable.insert(old->objectName(), old);
        else
            discard(old);
    }
    for (const MenuItem& item : items)
        addItem(menu, item, reusable);
    for (QAction* left : std::as_const(reusable))
        discard(left);
}

} // namespace vidmira::ui
