#include "display/selection/TextSelectionUnits.h"

#include "platform/algorithm/StableMergeSort.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace vidmira::display {

std::vector<platform::RecognizedLine> linesInReadingOrder(std::vector<platform::RecognizedLine> lines)
{
    platform::stableMergeSort(lines, [](const platform::RecognizedLine& a, const platform::RecognizedLine& b) {
        const double centreA = a.box.center().y();
        const double centreB = b.box.center().y();
        if (std::abs(centreA - centreB) > textSelectionRowTolerance)
            return centreA > centreB; // y up: the higher line reads first
        return a.box.left() < b.box.left();
    });
    return lines;
}

std::vector<TextSelectionUnit> textSelectionUnits(std::vector<platform::RecognizedLine> lines,
                                                  const QRectF& renderedRect)
{
    static const QRegularExpression word(QStringLiteral("\\S+"));
    std::vector<TextSelectionUnit> units;
    const auto ordered = linesInReadingOrder(std::move(lines));
    for (std::size_t index = 0; index < ordered.size(); ++index) {
        const auto& line = ordered[index];
        auto matches = word.globalMatch(line.text);
        while (matches.hasNext()) {
            const auto match = matches.next();
            const auto box = line.boundingBox(match.capturedStart(), match.capturedLength());
            if (!box)
                continue;
            units.push_back({match.captured(),
                             QRectF(renderedRect.left() + box->left() * renderedRect.width(),
                                    renderedRect.top() + box->top() * renderedRect.height(),
                                    box->width() * renderedRect.width(), box->height() * renderedRect.height()),
                             int(index)});
        }
    }
    return units;
}

QString selectedUnitsText(const std::vector<TextSelectionUnit>& units, std::size_t anchor, std::size_t extent)
{
    const std::size_t first = std::min(anchor, extent);
    const std::size_t last = std::max(anchor, extent);
    if (last >= units.size())
        return {};
    QString text = units[first].text;
    for (std::size_t i = first + 1; i <= last; ++i) {
        text += units[i].lineIndex == units[i - 1].lineIndex ? u' ' : u'\n';
        text += units[i].text;
    }
    return text;
}

QRectF unitHitArea(const TextSelectionUnit& unit)
{
    return unit.rect.adjusted(-3, -2, 3, 2);
}

std::optional<std::size_t> unitIndexAt(const std::vector<TextSelectionUnit>& units, QPointF point)
{
    for (std::size_t i = 0; i < units.size(); ++i) {
        const QRectF area = unitHitArea(units[i]);
        if (point.x() >= area.left() && point.x() <= area.right() && point.y() >= area.top()
            && point.y() <= area.bottom())
            return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> nearestUnitIndex(const std::vector<TextSelectionUnit>& units, QPointF point)
{
    std::optional<std::size_t> best;
    double bestDistance = 0;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const QRectF& r = units[i].rect;
        const double dx = std::max({r.left() - point.x(), 0.0, point.x() - r.right()});
        const double dy = std::max({r.top() - point.y(), 0.0, point.y() - r.bottom()});
        const double distance = dx * dx + dy * dy;
        if (!best || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace vidmira::display
