#pragma once

#include <QSet>
#include <QString>

class QMenuBar;

namespace vidmira {

// Titles of the top-level menus the application does not offer. The comparison is exact
// and case-sensitive.
const QSet<QString>& hiddenTopLevelMenuTitles();

// Removes every top-level menu of menuBar whose title is hidden, walking from the last
// item to the first so that removals do not disturb the walk. Returns how many it removed.
int pruneHiddenTopLevelMenus(QMenuBar* menuBar);

} // namespace vidmira
