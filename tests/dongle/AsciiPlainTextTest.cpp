#include "dongle/AsciiPlainText.h"

#include <gtest/gtest.h>

#include <string>

namespace vidmira::mirakey {
namespace {

std::string bytesOf(const AsciiPlainText& cleaned)
{
    return std::string(cleaned.bytes.begin(), cleaned.bytes.end());
}

TEST(AsciiPlainTextTest, FoldsToWhatAUsKeyboardTypes)
{
    const struct {
        const char16_t* text;
        const char* expected;
    } cases[] = {
        {u"\u201CHi\u201D \u2013 wait\u2026", "\"Hi\" - wait..."},
        {u"\u201Elow\u201C \u2018a\u2019 \u201Ab\u2019", "\"low\" 'a' 'b'"},
        {u"em\u2014fig\u2012en\u2013", "em-fig-en-"},
        {u"\u2022 item\u00A0two", "* item two"},
        {u"caf\u00E9\r\nna\u00EFve", "cafe\nnaive"},
        {u"a\rb\tc", "a\nb\tc"},
        {u"\r\r\n", "\n\n"},
        {u"\uFF21\uFF42\uFF11\uFF01\u3000x", "Ab1! x"},
        {u"e\u0301 \u00C5ngstr\u00F6m", "e Angstrom"},
        {u"keep CASE \u00C9", "keep CASE E"},
        {u"x\U0001F600y\u4E2D\u6587z\u0007", "xyz"},
    };
    for (const auto& c : cases) {
        const auto cleaned = asciiPlainText(QString::fromUtf16(c.text), 100);
        EXPECT_EQ(bytesOf(cleaned), c.expected) << QString::fromUtf16(c.text).toStdString();
        EXPECT_FALSE(cleaned.wasTruncated);
    }
}

TEST(AsciiPlainTextTest, OnlyEmojiAndCjkLeaveNothing)
{
    EXPECT_TRUE(asciiPlainText(QString::fromUtf16(u"\U0001F600\u4E2D\u6587"), 100).bytes.empty());
}

TEST(AsciiPlainTextTest, TheLimitCountsKeptBytes)
{
    const QString exact(8, u'a');
    const auto atLimit = asciiPlainText(exact, 8);
    EXPECT_EQ(atLimit.bytes.size(), 8u);
    EXPECT_FALSE(atLimit.wasTruncated);

    // The emoji would be dropped, but a character was left over all the same.
    const auto withEmoji = asciiPlainText(exact + QString::fromUtf16(u"\U0001F600"), 8);
    EXPECT_EQ(withEmoji.bytes.size(), 8u);
    EXPECT_TRUE(withEmoji.wasTruncated);

    // Dropped characters do not use up the limit.
    const auto dropped = asciiPlainText(QString::fromUtf16(u"\U0001F600\U0001F600abc"), 3);
    EXPECT_EQ(bytesOf(dropped), "abc");
    EXPECT_FALSE(dropped.wasTruncated);
}

TEST(AsciiPlainTextTest, TheFullLimitIsNotTruncated)
{
    const QString text(1048576, u'x');
    const auto cleaned = asciiPlainText(text, 1048576);
    EXPECT_EQ(cleaned.bytes.size(), 1048576u);
    EXPECT_FALSE(cleaned.wasTruncated);
    EXPECT_TRUE(asciiPlainText(text + u'\n', 1048576).wasTruncated);
}

} // namespace
} // namespace vidmira::mirakey
