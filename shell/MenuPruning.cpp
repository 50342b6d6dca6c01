/*
 * Takes the hidden menus off a menu bar by comparing the text of each top-level action with a
 * fixed set.
 */
#include "shell/MenuPruning.h"

#include <QAction>
#include <QMenuBar>

namespace vidmira {

const QSet<QString>& hiddenTopLevelMenuTitles()
{
    static const QSet<QString> titles{QStringLiteral("File")};
    return titles;
}

int pruneHiddenTopLevelMenus(QMenuBar* menuBar)
{
    if (!menuBar)
        return 0;
    // This is a separate list, so removing an action from the bar leaves the iterators valid.
    const QList<QAction*> items = menuBar->actions();
    int removed = 0;
    for (auto item = items.crbegin(); item != items.crend(); ++item) {
        if (hiddenTopLevelMenuTitles().contains((*item)->text())) {
            menuBar->removeAction(*item);
            ++removed;
        }
    }
    return removed;
}

} // namespace vidmira
