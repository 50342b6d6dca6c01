#include "display/selection/TextSelectionRefresh.h"

#include <gtest/gtest.h>

using namespace vidmira::display;

TEST(TextSelectionRefresh, TheCapturePathLooksAtMostEveryThreeQuarterSeconds)
{
    struct Case {
        bool monitoring;
        double lastCheck;
        double now;
        bool due;
    };
    const Case cases[] = {
        {false, 0, 1000, false},        // not watching: never
        {true, 0, 1000, true},          // never looked yet
        {true, 1000, 1000.74, false},
        {true, 1000, 1000.75, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textSelectionFrameCheckDue(c.monitoring, c.lastCheck, c.now), c.due) << c.lastCheck << " " << c.now;
}

TEST(TextSelectionRefresh, ChangesComeDueHalfASecondLaterAndSilenceEveryFiveSeconds)
{
    using Kind = TextSelectionRefreshKind;
    struct Case {
        const char* what;
        TextSelectionRefreshTimes before;
        double difference;
        double now;
        TextSelectionRefreshStep step;
        std::optional<double> dueAfter;
    };
    const Case cases[] = {
        {"below the threshold", {std::nullopt, 100}, 0.0149, 101, {false, Kind::none}, std::nullopt},
        {"a change is noted, not yet due", {std::nullopt, 100}, 0.015, 101, {true, Kind::none}, 101.5},
        {"a later change keeps the due time", {101.5, 100}, 0.5, 101.2, {false, Kind::none}, 101.5},
        {"due even if the picture changed back", {101.5, 100}, 0, 101.5, {false, Kind::contentChange}, 101.5},
        {"five seconds of silence", {std::nullopt, 100}, 0, 105, {false, Kind::periodic}, std::nullopt},
        {"not yet five seconds", {std::nullopt, 100}, 0, 104.99, {false, Kind::none}, std::nullopt},
        {"a due change wins over the period", {106, 100}, 0, 106, {false, Kind::contentChange}, 106},
        {"no recognition yet, no period", {std::nullopt, std::nullopt}, 0, 1e6, {false, Kind::none}, std::nullopt},
    };
    for (const auto& c : cases) {
        TextSelectionRefreshTimes times = c.before;
        EXPECT_EQ(textSelectionRefreshStep(times, c.difference, c.now), c.step) << c.what;
        EXPECT_EQ(times.dueAt, c.dueAfter) << c.what;
        EXPECT_EQ(times.lastRecognitionAt, c.before.lastRecognitionAt) << c.what;
    }
}
