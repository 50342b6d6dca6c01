#include "display/overlays/TransientMessageLayout.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace vidmira {
namespace {

constexpr int kMaximumLines = 2;
constexpr int kHorizontalPadding = 18;
constexpr int kVerticalPadding = 11;
constexpr int kBottomOffset = 64;
constexpr double kMaximumWidthShare = 0.8;

} // namespace

QStringList transientMessageLines(const QString& message)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n|\u2028|\u2029"));
    QStringList lines = message.split(lineBreak);
    if (lines.size() > kMaximumLines)
        lines.resize(kMaximumLines);
    return lines;
}

QRect transientMessageFrame(const QSize& host, const QSize& label)
{
    const int widest = int(std::floor(host.width() * kMaximumWidthShare));
    const int width = std::max(0, std::min(label.width() + 2 * kHorizontalPadding, widest));
    const int height = label.height() + 2 * kVerticalPadding;
    // Centred on the host's middle; an odd leftover pixel goes to the right.
    const int x = (host.width() - width) / 2;
    const int y = host.height() - kBottomOffset - height;
    return QRect(x, y, width, height);
}

} // namespace vidmira
