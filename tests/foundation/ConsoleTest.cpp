/*
 * Checks the log behind Console: how a message becomes a time-stamped line, which lines are kept,
 * when the log counts as changed and how it is drawn. Messages go in through Console::log and come
 * back as text from recentLogLines or as pixels from makeImage; the helpers strip the line prefix
 * or look at single pixels. The log is static state shared by the whole process, so the fixture
 * resets it around each test and installs a virtual clock for the times.
 */
#include "foundation/Console.h"
#include "foundation/OverlayImage.h"
#include "platform/log/PlatformLog.h"
#include "platform/time/VirtualClock.h"
#include "tests/support/EnvironmentVariable.h"
#include "tests/support/LocaleGuard.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QMap>
#include <QSet>

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

using vidmira::Console;
using vidmira::platform::ScopedClock;
using vidmira::platform::VirtualClock;

namespace {

// Sets the process time zone for one test.
class TimeZone {
public:
    explicit TimeZone(const char* zone)
    {
        variable_.emplace("TZ", zone);
        tzset();
    }
    ~TimeZone()
    {
        // The optional lets the variable end here, before tzset() reads TZ again. A plain member
        // would be destroyed only after this body, too late for that call.
        variable_.reset();
        tzset();
    }

private:
    std::optional<vidmira::testing::EnvironmentVariable> variable_;
};

// The virtual wall clock starts at 2026-01-01 00:00:00 UTC plus its start uptime; move
// it to the given time of that day (UTC).
void setWallClockTo(VirtualClock& clock, double secondsOfDay)
{
    const double now = std::chrono::duration<double>(clock.wallNow().time_since_epoch()).count();
    // shiftWallClock takes a difference, not a time, so the current reading is subtracted. A
    // second call with the same target then shifts by about nothing instead of adding the hours
    // again.
    clock.shiftWallClock(1'767'225'600.0 + secondsOfDay - now);
}

// Strips the two bracketed fields from each line and joins the rest with commas. In
// "[09:05:07.004] [ConsoleTest.cpp:106] x" the first ']' is at 13, the next "] " is found at 35,
// and the text starts at 37. Later brackets in a message are left alone, but a comma in it would
// look like a separator to callers that split the result.
QString messages(const QStringList& lines)
{
    QStringList texts;
    for (const QString& line : lines)
        texts.append(line.mid(line.indexOf(QStringLiteral("] "), line.indexOf(u']') + 1) + 2));
    return texts.join(u',');
}

// Points at the four bytes of one pixel in R, G, B, A order. The coordinates are not checked, and
// the pointer is good only while the image lives unchanged.
const uchar* pixel(const QImage& image, int x, int y)
{
    return image.constScanLine(y) + 4 * x;
}

bool isBackground(const QImage& image, int x, int y)
{
    // Black stays 0 in premultiplied form whatever the alpha; 191 of 255 is about three quarters
    // opaque.
    const uchar* p = pixel(image, x, y);
    return p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 191;
}

// Has description() and nothing else, so log() has to take its text from there.
struct Description {
    QString description() const { return QStringLiteral("device gone"); }
};

// The same for a type that offers only message().
struct ErrorValue {
    QString message() const { return QStringLiteral("Failed to encode JSON."); }
};

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override { Console::resetForTesting(); }
    void TearDown() override { Console::resetForTesting(); }

    // The clock comes before the ScopedClock that refers to it, so it is destroyed after it. Both
    // exist before SetUp() and until after TearDown(), so the resets run under the virtual clock
    // too.
    VirtualClock clock_;
    ScopedClock installed_{clock_};
};

} // namespace

TEST_F(ConsoleTest, LineCarriesLocalTimeFileNameAndLine)
{
    struct Case {
        const char* zone;
        const char* time;
    };
    // One instant seen from three zones. The sign in a TZ string is the reverse of the usual one:
    // "CET-1" is an hour ahead of UTC (09:05 becomes 10:05) and "<-05>5" is five hours behind
    // (04:05).
    const Case cases[] = {{"UTC0", "09:05:07.004"}, {"CET-1", "10:05:07.004"}, {"<-05>5", "04:05:07.004"}};
    // German writes decimals with a comma; the milliseconds must keep their point all the same.
    vidmira::testing::GermanLocale german;
    for (const Case& c : cases) {
        TimeZone zone(c.zone);
        Console::resetForTesting();
        // Half a millisecond past, so that rounding of the double cannot land on .003.
        setWallClockTo(clock_, 9 * 3600 + 5 * 60 + 7.0045);
        // Both statements share a line so that __LINE__ is the line log() reports.
        Console::log("x"); const int line = __LINE__;
        const QStringList lines = Console::recentLogLines(100);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines[0], QStringLiteral("[%1] [ConsoleTest.cpp:%2] x").arg(QLatin1String(c.time)).arg(line))
            << c.zone;
    }
}

TEST_F(ConsoleTest, MessagesOfEveryKindBecomeText)
{
    Console::log(std::runtime_error("Capture stalled"));
    Console::log(Description{});
    Console::log(ErrorValue{});
    // The next two doubles show both sides of number formatting: 59.94 gets no extra digits, and
    // 30.0 keeps its ".0" instead of reading like an integer.
    Console::log(59.94);
    Console::log(30.0);
    Console::log(true);
    Console::log(-42);
    // A newline stays inside its one entry. Were the message split into two entries, messages()
    // would show a comma there.
    Console::log(std::string("two\nlines"));
    Console::log(QStringLiteral("🎥 Ready"));
    EXPECT_EQ(messages(Console::recentLogLines(100)),
              QStringLiteral("Capture stalled,device gone,Failed to encode JSON.,59.94,30.0,true,-42,two\nlines,🎥 Ready"));
}

TEST_F(ConsoleTest, PlatformReportsKeepTheirCallersFileAndLine)
{
    Console::attachPlatformLog();
    vidmira::platform::logLine("queue failed"); const int line = __LINE__;
    vidmira::platform::setLogSink(nullptr);
    const QStringList lines = Console::recentLogLines(1);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("] [ConsoleTest.cpp:%1] queue failed").arg(line))) << lines[0].toStdString();
}

TEST_F(ConsoleTest, KeepsTheNewestFifteenLines)
{
    for (int i = 1; i <= 16; ++i)
        Console::log(QStringLiteral("line %1").arg(i));
    const QStringList lines = Console::recentLogLines(100);
    ASSERT_EQ(lines.size(), 15);
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral("] line 2")));
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("] line 16")));
}

TEST_F(ConsoleTest, RecentLinesAreTheNewestOldestFirst)
{
    for (int i = 1; i <= 5; ++i)
        Console::log(i);
    struct Case {
        qsizetype count;
        const char* expected;
    };
    // A count above the five lines gives them all; zero and negative counts give an empty list,
    // which messages() turns into an empty string.
    const Case cases[] = {{100, "1,2,3,4,5"}, {5, "1,2,3,4,5"}, {3, "3,4,5"}, {1, "5"}, {0, ""}, {-1, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(messages(Console::recentLogLines(c.count)), QLatin1String(c.expected)) << c.count;
}

TEST_F(ConsoleTest, DirtyFromEveryLineUntilTheNextImage)
{
    EXPECT_FALSE(Console::isDirty());
    Console::log("a");
    EXPECT_TRUE(Console::isDirty());
    // Making the image is what clears the flag; reading the lines as text is not part of this
    // cycle.
    ASSERT_TRUE(Console::makeImage());
    EXPECT_FALSE(Console::isDirty());
    Console::log("b");
    EXPECT_TRUE(Console::isDirty());
}

TEST_F(ConsoleTest, ConcurrentLoggersLoseNothing)
{
    // Fifteen lines from three threads at once: every one of them is kept.
    {
        // The jthreads join when this block ends, so the lines are complete before they are read.
        // Three times five fills the log exactly: nothing is pushed out, and a lost or doubled
        // line leaves fewer than 15 distinct texts.
        std::vector<std::jthread> threads;
        for (int t = 0; t < 3; ++t)
            threads.emplace_back([t] {
                for (int i = 0; i < 5; ++i)
                    Console::log(QStringLiteral("%1-%2").arg(t).arg(i));
            });
    }
    const QStringList lines = Console::recentLogLines(100);
    ASSERT_EQ(lines.size(), 15);
    QSet<QString> seen;
    for (const QString& text : messages(lines).split(u','))
        seen.insert(text);
    EXPECT_EQ(seen.size(), 15);

    // Many more: a reader never sees more than fifteen, and each thread's lines stay in
    // the order it logged them.
    std::atomic<bool> done{false};
    std::atomic<qsizetype> largest{0};
    // Only this thread writes largest, so the separate load and store cannot lose an update. The
    // loop ends on done alone, which therefore has to be set before the join.
    std::jthread reader([&] {
        while (!done)
            largest = std::max<qsizetype>(largest, Console::recentLogLines(100).size());
    });
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < 6; ++t)
            threads.emplace_back([t] {
                for (int i = 0; i < 300; ++i)
                    Console::log(QStringLiteral("%1-%2").arg(t).arg(i));
            });
    }
    done = true;
    reader.join();
    EXPECT_LE(largest.load(), 15);
    const QStringList last = messages(Console::recentLogLines(100)).split(u',');
    ASSERT_EQ(last.size(), 15);
    // Holds the last index met for each thread. The default of -1 lets index 0 pass; after
    // "2-297", a "2-296" or a second "2-297" fails.
    QMap<QString, int> newest;
    for (const QString& text : last) {
        const QStringList parts = text.split(u'-');
        const int index = parts[1].toInt();
        EXPECT_GT(index, newest.value(parts[0], -1)) << text.toStdString();
        newest[parts[0]] = index;
    }
}

TEST_F(ConsoleTest, OverlayFontIsMonospacedAtTwentyFourPixels)
{
    // QFontInfo describes the font actually found, not the one asked for, so a proportional
    // substitute would show here.
    const QFontInfo info(vidmira::overlayFont(24));
    EXPECT_TRUE(info.fixedPitch()) << info.family().toStdString();
    EXPECT_EQ(info.pixelSize(), 24);
}

TEST_F(ConsoleTest, EmptyLogGivesTwentyByTwentyOfTranslucentBlack)
{
    // An empty log still gives an image: the 10-pixel margins on both sides and no rows.
    const auto image = Console::makeImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(20, 20));
    EXPECT_EQ(image->format(), QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_TRUE(isBackground(*image, x, y)) << x << "," << y;
}

TEST_F(ConsoleTest, WidestLineSetsTheWidthAndLinesStartAtTheMargin)
{
    Console::log("short");
    Console::log("a line that is clearly wider than the first");
    const QStringList lines = Console::recentLogLines(100);
    const QFontMetricsF metrics(vidmira::overlayFont(24));
    // The whole lines are measured, prefix included, because that is what is drawn.
    const double widest = std::max(metrics.horizontalAdvance(lines[0]), metrics.horizontalAdvance(lines[1]));

    const auto image = Console::makeImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), static_cast<int>(widest + 20));
    EXPECT_EQ(image->height(), 2 * 29 + 20);
    // Nothing is drawn in the margins; both lines have ink close to x = 10.
    for (int y = 0; y < image->height(); ++y) {
        for (int x : {0, 9, image->width() - 1})
            ASSERT_TRUE(isBackground(*image, x, y)) << x << "," << y;
    }
    for (int row = 0; row < 2; ++row) {
        bool ink = false;
        // Rows are 29 pixels high below a 10-pixel margin, so they cover y 10 to 38 and 39 to 67.
        // A red value above 128 counts as ink, which leaves out faint smoothed edges.
        for (int y = 10 + row * 29; y < 10 + (row + 1) * 29 && !ink; ++y)
            for (int x = 10; x < 30 && !ink; ++x)
                ink = pixel(*image, x, y)[0] > 128;
        EXPECT_TRUE(ink) << "row " << row;
    }
    // The newest line, the wide one, is the bottom row: only it reaches past the short one.
    const int pastShort = 10 + static_cast<int>(metrics.horizontalAdvance(lines[0])) + 4;
    for (int row = 0; row < 2; ++row) {
        bool ink = false;
        for (int y = 10 + row * 29; y < 10 + (row + 1) * 29 && !ink; ++y)
            for (int x = pastShort; x < image->width() - 10 && !ink; ++x)
                ink = pixel(*image, x, y)[0] > 128;
        EXPECT_EQ(ink, row == 1) << "row " << row;
    }
}

TEST_F(ConsoleTest, FifteenLinesMakeAnImage455High)
{
    // Five more than are kept, so the height must follow the 15 kept lines: 15 * 29 + 20 = 455.
    for (int i = 0; i < 20; ++i)
        Console::log(i);
    const auto image = Console::makeImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->height(), 15 * (24 + 5) + 20);
}
