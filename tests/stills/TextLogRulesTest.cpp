#include "stills/TextLogRules.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace vidmira::controller;

namespace {

QString words(int from, int count)
{
    QStringList list;
    for (int i = from; i < from + count; ++i)
        list.append(QStringLiteral("w%1").arg(i));
    return list.join(u' ');
}

} // namespace

TEST(TextLogRules, OverlapDecidesRepeats)
{
    struct Case {
        QString line, entry;
        std::optional<double> overlap;
        bool repeat;
    };
    const Case cases[] = {
        {words(0, 8), words(0, 7), 7.0 / 8, true},    // 7 of 8
        {words(0, 7), words(0, 6), 6.0 / 7, true},    // 6 of 7
        {words(0, 6), words(0, 5), 5.0 / 6, false},   // 5 of 6
        {words(0, 20), words(0, 17), 0.85, false},    // exactly the threshold
        {words(0, 5), words(0, 5), 1.0, true},
        {QStringLiteral("one two three four five"), QStringLiteral("one two Three four five"), 4.0 / 6, false},
        {QStringLiteral("one two three four five"), QStringLiteral("one two three, four five"), 4.0 / 6, false},
        {QStringLiteral("a  b a"), QStringLiteral("b a"), 1.0, true},           // doubled blanks, duplicates
        {QStringLiteral("a\tb"), QStringLiteral("a b"), 0.0, false},            // tabs belong to words
        {QStringLiteral("caf\u00e9"), QStringLiteral("cafe\u0301"), 1.0, true}, // canonically equal
        {QStringLiteral("   "), QStringLiteral("  "), std::nullopt, false},     // nothing to compare
    };
    for (const auto& c : cases) {
        const auto overlap = textLogWordOverlap(c.line, c.entry);
        ASSERT_EQ(overlap.has_value(), c.overlap.has_value()) << qPrintable(c.line);
        if (overlap) {
            EXPECT_DOUBLE_EQ(*overlap, *c.overlap) << qPrintable(c.line);
        }
        EXPECT_EQ(textLogRepeatOf(c.line, {c.entry}).has_value(), c.repeat) << qPrintable(c.line);
    }
    EXPECT_EQ(textLogRepeatOf(words(0, 5), {QStringLiteral("x"), words(0, 5), words(0, 5)}), 1);
}

TEST(TextLogRules, LinesSplitAtEveryNewlineAndKeepTheirBlanks)
{
    const QString text = QStringLiteral("a\nb\r\nc\rd\u0085e\u2028f\u2029g\x0B" "h\x0Ci\n\n  \n");
    EXPECT_EQ(textLogLines(text), (QStringList{"a", "b", "c", "d", "e", "f", "g", "h", "i", "  "}));
    EXPECT_TRUE(textLogLines(QString()).isEmpty());
}
