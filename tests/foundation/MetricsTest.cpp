/*
 * Checks the table behind Metrics: how entries are stored, limited in rate, sorted, formatted and
 * drawn. Entries go in through set and leave through remove; formattedMetrics gives the rows as
 * text, and makeImage draws them and clears the changed flag. As the table is static, the fixture
 * empties it around each test, and a virtual clock lets the tests step through the one-second
 * limit without waiting.
 */
#include "foundation/Metrics.h"
#include "foundation/OverlayImage.h"
#include "platform/time/VirtualClock.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

using vidmira::Metrics;
using vidmira::platform::ScopedClock;
using vidmira::platform::VirtualClock;

namespace {

class MetricsTest : public ::testing::Test {
protected:
    void SetUp() override { Metrics::resetForTesting(); }
    void TearDown() override { Metrics::resetForTesting(); }

    // Whether the table changed since the last call.
    static bool changed()
    {
        // The flag has to be read first, because makeImage() clears it. The image itself is not
        // needed.
        const bool dirty = Metrics::isDirty();
        Metrics::makeImage();
        return dirty;
    }

    // The clock is declared first so that it outlives the ScopedClock holding on to it.
    VirtualClock clock_;
    ScopedClock installed_{clock_};
};

} // namespace

TEST_F(MetricsTest, NamesArePaddedToThirtyUtf16Units)
{
    struct Case {
        QString name;
        QString line;
    };
    // Name and colon together fill 30 UTF-16 units. "Render FPS" is 10 units, plus the colon, plus
    // 19 spaces. 29 units and the colon fit exactly; 35 units are cut to 30 and lose the colon.
    // Each camera sign counts as two units, so a pair of them leaves room for 25 spaces.
    const Case cases[] = {
        {QStringLiteral("Render FPS"), QStringLiteral("[c] Render FPS:") + QString(19, u' ') + QStringLiteral("v")},
        {QString(29, u'n'), QStringLiteral("[c] ") + QString(29, u'n') + QStringLiteral(":v")},
        {QString(35, u'n'), QStringLiteral("[c] ") + QString(30, u'n') + QStringLiteral("v")},
        {QStringLiteral("🎥🎥"), QStringLiteral("[c] 🎥🎥:") + QString(25, u' ') + QStringLiteral("v")},
        {QString(), QStringLiteral("[c] :") + QString(29, u' ') + QStringLiteral("v")},
    };
    for (const Case& c : cases) {
        // Without the reset, rows of earlier cases would stay in the table and the one-row
        // comparison would fail.
        Metrics::resetForTesting();
        Metrics::set(QStringLiteral("c"), c.name, QStringLiteral("v"), false);
        EXPECT_EQ(Metrics::formattedMetrics(), QStringList{c.line}) << c.name.toStdString();
    }
}

TEST_F(MetricsTest, SortsByCategoryThenNameInCodePointOrder)
{
    // The categories in use, in the order the table must show them.
    const QStringList categories = {
        QStringLiteral("⏱️"), QStringLiteral("⏺"), QStringLiteral("❌"), QStringLiteral("🎥"),
        QStringLiteral("🎦"), QStringLiteral("🎨"), QStringLiteral("📝"), QStringLiteral("🔈"),
        QStringLiteral("🔊"), QStringLiteral("🖥️"), QStringLiteral("🟩"), QStringLiteral("🤖"),
        QStringLiteral("🪟"),
    };
    // Entered back to front, so a table that merely kept the order of insertion would fail.
    for (qsizetype i = categories.size() - 1; i >= 0; --i)
        Metrics::set(categories[i], QStringLiteral("x"), QStringLiteral("1"), false);
    // Beyond U+FFFF a character sorts after U+FF3A, although its first UTF-16 unit is smaller.
    Metrics::set(QStringLiteral("🪟"), QStringLiteral("🎥"), QStringLiteral("1"), false);
    Metrics::set(QStringLiteral("🪟"), QStringLiteral("\uFF3A"), QStringLiteral("1"), false);
    // This and the next name differ first at '-' (U+002D) against '(' (U+0028), so "(pts)" has to
    // come first although it is set later.
    Metrics::set(QStringLiteral("🪟"), QStringLiteral("Window Size - Drawable (px)"), QStringLiteral("1"), false);
    Metrics::set(QStringLiteral("🪟"), QStringLiteral("Window Size (pts)"), QStringLiteral("1"), false);
    Metrics::set(QStringLiteral("⏱️"), QStringLiteral("Source FPS"), QStringLiteral("1"), false);
    Metrics::set(QStringLiteral("⏱️"), QStringLiteral("Render FPS"), QStringLiteral("1"), false);
    Metrics::set(QStringLiteral("⏱️"), QStringLiteral("Display Refresh Rate"), QStringLiteral("1"), false);

    QStringList order;
    // What stands before the first colon is category and name without padding or value. This works
    // only while the names used here contain no colon and are shorter than 30 units, as a longer
    // one loses its colon.
    for (const QString& line : Metrics::formattedMetrics())
        order.append(line.section(u':', 0, 0));
    // Capitals sort before lower case in code point order, which puts "x" after the other plain
    // names.
    QStringList expected = {QStringLiteral("[⏱️] Display Refresh Rate"), QStringLiteral("[⏱️] Render FPS"),
                            QStringLiteral("[⏱️] Source FPS"), QStringLiteral("[⏱️] x")};
    // The first and last categories have further names and are written out by hand; those between
    // hold only "x".
    for (qsizetype i = 1; i < categories.size() - 1; ++i)
        expected.append(u'[' + categories[i] + QStringLiteral("] x"));
    expected += {QStringLiteral("[🪟] Window Size (pts)"), QStringLiteral("[🪟] Window Size - Drawable (px)"),
                 QStringLiteral("[🪟] x"), QStringLiteral("[🪟] \uFF3A"), QStringLiteral("[🪟] 🎥")};
    EXPECT_EQ(order, expected);
}

TEST_F(MetricsTest, AnEqualSettingChangesNothing)
{
    // The first set makes a new entry, and changed() also clears the flag, so the next check sees
    // only the repeated set.
    Metrics::set(QStringLiteral("🎥"), QStringLiteral("Capture Device"), QStringLiteral("Cam"), false);
    EXPECT_TRUE(changed());
    Metrics::set(QStringLiteral("🎥"), QStringLiteral("Capture Device"), QStringLiteral("Cam"), false);
    EXPECT_FALSE(changed());
    // The noisy flag alone is a change too.
    Metrics::set(QStringLiteral("🎥"), QStringLiteral("Capture Device"), QStringLiteral("Cam"), true);
    EXPECT_TRUE(changed());
}

TEST_F(MetricsTest, ANoisyEntryChangesAtMostOncePerSecond)
{
    const auto fps = [](const char* value) {
        Metrics::set(QStringLiteral("⏱️"), QStringLiteral("Render FPS"), QLatin1String(value), true);
    };
    // Takes the text after the last space, so the values must not contain one. An empty table
    // gives an empty string instead of an access out of range.
    const auto shown = [] { return Metrics::formattedMetrics().value(0).section(u' ', -1); };
    // "1" is stored at once. "2" and "3" come 0.2 and 0.4 seconds later and are dropped; "4" comes
    // after 1.4 seconds and is stored. The second is counted from the last value stored.
    fps("1");
    clock_.advance(0.2);
    fps("2");
    clock_.advance(0.2);
    fps("3");
    EXPECT_EQ(shown(), QStringLiteral("1"));
    clock_.advance(1.0);
    fps("4");
    EXPECT_EQ(shown(), QStringLiteral("4"));

    // A wall clock set back an hour does not hold the row still.
    clock_.shiftWallClock(-3600);
    clock_.advance(1.0);
    fps("5");
    EXPECT_EQ(shown(), QStringLiteral("5"));

    // Removing forgets the time stamp: setting again at once is stored.
    Metrics::remove(QStringLiteral("⏱️"), QStringLiteral("Render FPS"));
    fps("6");
    EXPECT_EQ(shown(), QStringLiteral("6"));
}

TEST_F(MetricsTest, RemovingAnAbsentEntryOnlyMarksTheTableChanged)
{
    Metrics::set(QStringLiteral("🔈"), QStringLiteral("Audio Enabled"), QStringLiteral("Yes"), false);
    // Called only to clear the flag that the set above raised, so that the next check speaks for
    // remove() alone.
    changed();
    Metrics::remove(QStringLiteral("🔈"), QStringLiteral("Nothing"));
    EXPECT_TRUE(changed());
    EXPECT_EQ(Metrics::formattedMetrics().size(), 1);
    Metrics::remove(QStringLiteral("🔈"), QStringLiteral("Audio Enabled"));
    EXPECT_TRUE(Metrics::formattedMetrics().isEmpty());
}

TEST_F(MetricsTest, UnderscoresCanMakeTwoEntriesShareAKey)
{
    // Category and name are joined with an underscore to form the key, so both entries become
    // "a_b_c". The later one replaces the value and also the category and name shown.
    Metrics::set(QStringLiteral("a_b"), QStringLiteral("c"), QStringLiteral("first"), false);
    Metrics::set(QStringLiteral("a"), QStringLiteral("b_c"), QStringLiteral("second"), false);
    const QStringList lines = Metrics::formattedMetrics();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[a] b_c:"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("second")));
}

TEST_F(MetricsTest, EmptyTableHasNoImageAndIsCleanAfterwards)
{
    // Removing from an empty table raises the flag without adding a row, which gives the one state
    // needed here: changed, yet with nothing to draw.
    Metrics::remove(QStringLiteral("x"), QStringLiteral("y"));
    ASSERT_TRUE(Metrics::isDirty());
    // There is no image, unlike with an empty Console log, but the flag is cleared all the same.
    EXPECT_FALSE(Metrics::makeImage());
    EXPECT_FALSE(Metrics::isDirty());
}

TEST_F(MetricsTest, ThreeEntriesMakeAnImage152HighWithTheFirstLineAtTheTop)
{
    // Entered out of order: sorting puts "🎥" (U+1F3A5) above "🎦" (U+1F3A6), and "Device Format"
    // above "Pixel Format". The names are padded to one length, so the row with the longest value
    // is the widest, and it is the last.
    Metrics::set(QStringLiteral("🎦"), QStringLiteral("Device Format"), QStringLiteral("1920x1080"), false);
    Metrics::set(QStringLiteral("🎥"), QStringLiteral("Capture Device"), QStringLiteral("Cam"), false);
    Metrics::set(QStringLiteral("🎦"), QStringLiteral("Pixel Format"), QStringLiteral("a rather long value"), false);
    const QStringList lines = Metrics::formattedMetrics();
    const QFontMetricsF metrics(vidmira::overlayFont(32));
    double widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));

    const auto image = Metrics::makeImage();
    ASSERT_TRUE(image);
    EXPECT_FALSE(Metrics::isDirty());
    // Three rows of 40 pixels and two margins of 16 make 152.
    EXPECT_EQ(image->height(), 3 * (32 + 8) + 32);
    EXPECT_EQ(image->width(), static_cast<int>(widest + 32));
    EXPECT_EQ(image->format(), QImage::Format_RGBA8888_Premultiplied);
    const uchar* corner = image->constScanLine(0);
    // The length is given because the bytes start with zeros, which would end a plain C string at
    // once. 0xbf is alpha 191.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(corner), 4), QByteArray("\0\0\0\xbf", 4));
    // Ink in the first row band, between the top margin and the second line.
    bool ink = false;
    for (int y = 16; y < 16 + 40 && !ink; ++y)
        for (int x = 16; x < 40 && !ink; ++x)
            ink = image->constScanLine(y)[4 * x] > 128;
    EXPECT_TRUE(ink);
    // Table order runs downward: only the last line, the longest, reaches past the others.
    const int pastOthers =
        16 + static_cast<int>(std::max(metrics.horizontalAdvance(lines[0]), metrics.horizontalAdvance(lines[1]))) + 4;
    for (int row = 0; row < 3; ++row) {
        bool beyond = false;
        // The row bands start at y 16, 56 and 96. The right margin is left out of the search, as
        // no text belongs there.
        for (int y = 16 + row * 40; y < 16 + (row + 1) * 40 && !beyond; ++y)
            for (int x = pastOthers; x < image->width() - 16 && !beyond; ++x)
                beyond = image->constScanLine(y)[4 * x] > 128;
        EXPECT_EQ(beyond, row == 2) << "row " << row;
    }
}
