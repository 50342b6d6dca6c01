#pragma once

#include "platform/recognition/TextRecognizer.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace vidmira::display {

// One selectable word over the video: its text, its box in view coordinates (origin
// bottom left, y up) and the number of its recognised line in reading order.
struct TextSelectionUnit {
    QString text;
    QRectF rect;
    int lineIndex = 0;
    friend bool operator==(const TextSelectionUnit&, const TextSelectionUnit&) = default;
};

// Lines whose vertical centres differ by at most this much (normalised) count as one row.
inline constexpr double textSelectionRowTolerance = 0.02;

// The recognised lines in reading order: higher rows first, within a row left to right,
// ties in recognition order. The ordering is not transitive, so the sort is one that
// tolerates that.
std::vector<platform::RecognizedLine> linesInReadingOrder(std::vector<platform::RecognizedLine> lines);

// The words of the lines, in reading order, each mapped onto the rendered video. A line
// without words still uses up its number; a word without a box is left out.
std::vector<TextSelectionUnit> textSelectionUnits(std::vector<platform::RecognizedLine> lines,
                                                  const QRectF& renderedRect);

// The selected text of the units from first to last (either order): one blank between
// words of the same line, one line feed between lines.
QString selectedUnitsText(const std::vector<TextSelectionUnit>& units, std::size_t anchor, std::size_t extent);

// The first unit whose box, grown by 3 points left and right and 2 at top and bottom,
// holds the point.
std::optional<std::size_t> unitIndexAt(const std::vector<TextSelectionUnit>& units, QPointF point);
QRectF unitHitArea(const TextSelectionUnit& unit);

// The unit whose box lies nearest to the point (the first on ties).
std::optional<std::size_t> nearestUnitIndex(const std::vector<TextSelectionUnit>& units, QPointF point);

} // namespace vidmira::display
