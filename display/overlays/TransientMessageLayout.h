#pragma once

#include <QRect>
#include <QSize>
#include <QStringList>

namespace vidmira {

// The message's lines: its own line breaks only, and no more than two of them.
QStringList transientMessageLines(const QString& message);

// The message container in its host: the label plus 18 points either side and 11 above and
// below, centred, its bottom edge 64 points above the host's, and never wider than 80 % of
// the host (a longer label is cut, not wrapped). Qt's y-down host coordinates.
QRect transientMessageFrame(const QSize& host, const QSize& label);

} // namespace vidmira
