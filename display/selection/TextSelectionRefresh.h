#pragma once

#include <optional>

namespace vidmira::display {

// When the words over the picture are recognised again while nothing is selected.

// The capture path looks at most this often (seconds) whether the picture changed.
inline constexpr double textSelectionFrameCheckInterval = 0.75;
// A fingerprint difference of this much or more counts as a changed picture.
inline constexpr double textSelectionChangeThreshold = 0.015;
// A change is recognised this long after it was first seen, so a burst of changes makes
// one recognition.
inline constexpr double textSelectionChangeDelay = 0.5;
// Without a change, the words are checked again this long after the last recognition.
inline constexpr double textSelectionPeriodicRefresh = 5.0;

// Whether the capture path should fingerprint the frame arriving now. lastCheck 0: never.
bool textSelectionFrameCheckDue(bool monitoring, double lastCheck, double now);

struct TextSelectionRefreshTimes {
    std::optional<double> dueAt;             // a seen change makes a recognition due then
    std::optional<double> lastRecognitionAt; // the last recognition's start or result
};

enum class TextSelectionRefreshKind { none, contentChange, periodic };

struct TextSelectionRefreshStep {
    bool changeDetected = false; // a change was seen now and made a recognition due
    TextSelectionRefreshKind refresh = TextSelectionRefreshKind::none;
    friend bool operator==(const TextSelectionRefreshStep&, const TextSelectionRefreshStep&) = default;
};

// One look at the picture: difference is the share of changed samples against the last
// recognised picture. A change sets the due time unless one is already set (later changes
// never move it); a due time reached gives a change refresh, else a recognition 5 s old a
// periodic one. The caller clears the due time when it really starts the refresh.
TextSelectionRefreshStep textSelectionRefreshStep(TextSelectionRefreshTimes& times, double difference, double now);

} // namespace vidmira::display
