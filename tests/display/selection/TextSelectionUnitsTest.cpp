#include "display/selection/TextSelectionUnits.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace vidmira;
using namespace vidmira::display;
using platform::RecognizedLine;
using platform::RecognizedWord;

namespace {

// A line of words of equal width placed from left at height centreY (normalised, y up).
RecognizedLine line(const QString& text, double left, double centreY)
{
    std::vector<RecognizedWord> words;
    double x = left;
    for (const auto& word : text.split(u' ', Qt::SkipEmptyParts)) {
        words.push_back({word, QRectF(x, centreY - 0.01, 0.05, 0.02)});
        x += 0.06;
    }
    if (words.empty()) {
        RecognizedLine empty;
        empty.box = QRectF(left, centreY - 0.01, 0.05, 0.02);
        return empty;
    }
    return platform::makeRecognizedLine(std::move(words));
}

QStringList texts(const std::vector<RecognizedLine>& lines)
{
    QStringList result;
    for (const auto& l : lines)
        result.append(l.text);
    return result;
}

} // namespace

TEST(TextSelectionUnits, ReadingOrder)
{
    // Within 0.02 of each other: one row, left to right. A slightly lower line on the left
    // of a higher one still follows it once the centres differ by more than 0.02.
    EXPECT_EQ(texts(linesInReadingOrder({line("right", 0.5, 0.80), line("left", 0.1, 0.81), line("top", 0.3, 0.9),
                                         line("lower", 0.0, 0.775)})),
              (QStringList{"top", "left", "right", "lower"}));
    // A chain of near rows is not a strict weak ordering; the sort still finishes with
    // every line once.
    std::vector<RecognizedLine> chain;
    for (int i = 0; i < 40; ++i)
        chain.push_back(line(QStringLiteral("w%1").arg(i), (i * 7 % 40) / 40.0, 0.5 + 0.015 * (i % 5)));
    auto sorted = texts(linesInReadingOrder(chain));
    sorted.sort();
    auto all = texts(chain);
    all.sort();
    EXPECT_EQ(sorted, all);
}

TEST(TextSelectionUnits, WordsMapOntoTheVideoAndSelectionsJoinByLine)
{
    const QRectF rendered(0, 210, 960, 540);
    const auto units = textSelectionUnits({line("word2 more", 0.1, 0.5), line("", 0.1, 0.7),
                                           line("head word1", 0.1, 0.9)},
                                          rendered);
    ASSERT_EQ(units.size(), 4u);
    EXPECT_EQ(units[0], (TextSelectionUnit{"head", QRectF(96, 210 + 0.89 * 540, 48, 0.02 * 540), 0}));
    EXPECT_EQ(units[1].text, "word1");
    EXPECT_EQ(units[2].text, "word2");
    EXPECT_EQ(units[2].lineIndex, 2); // the empty line used up number 1
    EXPECT_EQ(selectedUnitsText(units, 1, 2), "word1\nword2");
    EXPECT_EQ(selectedUnitsText(units, 2, 1), "word1\nword2");
    EXPECT_EQ(selectedUnitsText(units, 0, 1), "head word1");
    EXPECT_EQ(selectedUnitsText(units, 3, 3), "more");
    EXPECT_EQ(selectedUnitsText(units, 0, 3), "head word1\nword2 more");
}

TEST(TextSelectionUnits, HitsAndNearestWord)
{
    const std::vector<TextSelectionUnit> units{{"a", QRectF(10, 10, 20, 10), 0}, {"b", QRectF(40, 10, 20, 10), 0},
                                               {"c", QRectF(10, 40, 20, 10), 1}};
    struct Case {
        QPointF point;
        std::optional<std::size_t> hit, nearest;
    };
    const Case cases[] = {
        {{20, 15}, 0, 0},
        {{7.5, 8.5}, 0, 0},                   // in the grown hit area
        {{34, 15}, std::nullopt, 0},          // between a and b: a is nearer (4 against 6)
        {{36, 15}, std::nullopt, 1},
        {{100, 100}, std::nullopt, 2},
        {{20, 30}, std::nullopt, 0},          // equally far from a and c: the first
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unitIndexAt(units, c.point), c.hit) << c.point.x() << "," << c.point.y();
        EXPECT_EQ(nearestUnitIndex(units, c.point), c.nearest) << c.point.x() << "," << c.point.y();
    }
    EXPECT_FALSE(nearestUnitIndex({}, QPointF(0, 0)));
}
