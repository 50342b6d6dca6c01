#include "automation/watcher/WatcherText.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace vidmira::watchertext {
namespace {

TEST(WatcherText, OnlyLinesNotSeenBeforeAreNew)
{
    struct Case {
        const char* name;
        QString earlier;
        QString now;
        QString fresh;
    };
    const Case cases[] = {
        {"letter case, blanks at the ends and runs of spaces", "Save  changes?", "  save changes?\t\nSAVE   CHANGES?", ""},
        {"a tab in place of a space", "Save changes?", "Save\tchanges?", "Save\tchanges?"},
        {"blank lines are skipped, order and case kept", "", "\n  Alpha \n\n\t\nbeta\n", "Alpha\nbeta"},
        {"a repeat within one reading", "", "One\none\nTwo", "One\nTwo"},
        {"carriage returns and Unicode separators break lines", "", "a\rb\r\nc\u2028d\u2029e\u0085f",
         "a\nb\nc\nd\ne\nf"},
        {"a non-breaking space is no plain space", "x y", "x\u00A0y", "x\u00A0y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSet<QString> seen;
        newDedupedText(c.earlier, seen);
        EXPECT_EQ(newDedupedText(c.now, seen), c.fresh);
        EXPECT_EQ(newDedupedText(c.now, seen), "") << "a line is spent once met";
    }
}

TEST(WatcherText, TheCutCountsUserPerceivedCharacters)
{
    const QString accented = QStringLiteral("e\u0301"); // one character, two UTF-16 units
    const QString emoji = QStringLiteral("\U0001F469\u200D\U0001F4BB"); // one character, five units
    EXPECT_EQ(firstCharacters(accented.repeated(5), 3), accented.repeated(3));
    EXPECT_EQ(firstCharacters("ab" + emoji + "cd", 3), "ab" + emoji);
    EXPECT_EQ(firstCharacters("short", 4000), "short");
    EXPECT_EQ(firstCharacters(QString(5000, 'x'), 4000).size(), 4000);
    EXPECT_EQ(firstCharacters("", 4000), "");
}

TEST(WatcherText, NamesAndScreenTextSurviveTheActionUrlUnchanged)
{
    struct Case {
        QString name;
        QString text;
    };
    const Case cases[] = {
        {"Notify Me", "plain"},
        {"a&b=c", "x&input=evil&text=forged#frag"},
        {"plus+sign", "1+1=2 and 100% done?"},
        {" spaced ", "line one\nline two\r\n\ttab"},
        {"Ünïcødé ✓", "日本語 \U0001F600 / \\ ; , ' \" < >"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QUrl url = shortcutRunUrl(c.name, c.text);
        ASSERT_TRUE(url.isValid());
        EXPECT_EQ(url.scheme(), "shortcuts");
        EXPECT_EQ(url.host(), "run-shortcut");
        EXPECT_TRUE(url.fragment().isNull());
        const QUrlQuery query(url);
        const auto items = query.queryItems(QUrl::FullyDecoded);
        ASSERT_EQ(items.size(), 3);
        EXPECT_EQ(items[0], qMakePair(QStringLiteral("name"), c.name));
        EXPECT_EQ(items[1], qMakePair(QStringLiteral("input"), QStringLiteral("text")));
        EXPECT_EQ(items[2], qMakePair(QStringLiteral("text"), c.text));
    }
    EXPECT_EQ(shortcutRunUrl("a b", "c&d").toEncoded(), "shortcuts://run-shortcut?name=a%20b&input=text&text=c%26d");
}

} // namespace
} // namespace vidmira::watchertext
