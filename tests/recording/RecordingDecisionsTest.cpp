/*
 * Pins down the pure rules of recording: how a file is named, where it goes when that name is
 * taken, and which length is reported. Time, locale and the check for existing files are passed
 * in, so no clock or disk is involved.
 */
#include "recording/RecordingDecisions.h"

#include <QSet>

#include <gtest/gtest.h>

#include <cmath>

namespace vidmira::controller {
namespace {

TEST(RecordingDecisions, FileNamesCarryTheLocalisedMomentWithoutSlashesColonsOrBlanks)
{
    const QDateTime moment(QDate(2026, 3, 7), QTime(14, 5, 9));
    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany),
                                  QLocale::c()}) {
        const QString name = recordingFileName(moment, locale);
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(name.contains(u'/') || name.contains(u':') || name.contains(u' '));
        EXPECT_TRUE(name.startsWith("Video_") && name.endsWith(".mov"));
        // The time 14:05:09 must show up as 05-09, and a short date such as 3/7/26 as 3-7-26.
        EXPECT_TRUE(name.contains("05-09") && name.contains(locale.toString(moment.date(), QLocale::ShortFormat).replace('/', '-').replace(' ', '_'))) << "the seconds are part of the name";
    }
}

TEST(RecordingDecisions, ATakenNameGetsTheSecondsOnce)
{
    const QSet<QString> taken = {"/d/Video_a.mov", "/d/Video_a_100.mov"};
    auto exists = [&](const QString& path) { return taken.contains(path); };
    EXPECT_EQ(recordingDestination("/d", "Video_b.mov", 100, exists), "/d/Video_b.mov");
    EXPECT_EQ(recordingDestination("/d", "Video_a.mov", 101, exists), "/d/Video_a_101.mov");
    // The second name is not tried further: the move refuses it.
    EXPECT_EQ(recordingDestination("/d", "Video_a.mov", 100, exists), "/d/Video_a_100.mov");
    // A name without an extension gets the suffix at its end. The predicate calls every path
    // taken, yet the call returns after one attempt.
    EXPECT_EQ(recordingDestination("/d", "noext", 5, [](const QString&) { return true; }), "/d/noext_5");
}

TEST(RecordingDecisions, TheLengthIsTheMoviesOrTheTimeBetweenStartAndFinish)
{
    struct Case {
        std::optional<double> loaded;
        std::optional<double> started;
        double finished;
        double expected;
    };
    // Columns are loaded, started, finished and expected. A loaded length counts only when finite
    // and above zero; otherwise 3.5 - 1.0 = 2.5 is used. A finish before the start (4.0, 3.0) or a
    // missing start gives 0.
    const Case cases[] = {
        {2.5, 1.0, 9.0, 2.5},        {0.0, 1.0, 3.5, 2.5},         {-1.0, 1.0, 3.5, 2.5},
        {INFINITY, 1.0, 2.0, 1.0},   {std::nan(""), 1.0, 2.0, 1.0}, {std::nullopt, 4.0, 3.0, 0.0},
        {std::nullopt, std::nullopt, 3.0, 0.0},
    };
    for (const auto& test : cases)
        EXPECT_EQ(recordingDuration(test.loaded, test.started, test.finished), test.expected);
}

} // namespace
} // namespace vidmira::controller
