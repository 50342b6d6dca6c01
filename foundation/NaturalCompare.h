#pragma once

#include <QStringView>

namespace vidmira {

// Orders names as a file browser does, the same on every machine: letters without regard
// to case, runs of ASCII digits by their numeric value ("Cam 2" < "cam 3" < "Cam 10").
// Negative, zero or positive as a is before, level with or after b.
int naturalCompare(QStringView a, QStringView b);

} // namespace vidmira
