#include "display/selection/TextSelectionRefresh.h"

namespace vidmira::display {

bool textSelectionFrameCheckDue(bool monitoring, double lastCheck, double now)
{
    return monitoring && now - lastCheck >= textSelectionFrameCheckInterval;
}

TextSelectionRefreshStep textSelectionRefreshStep(TextSelectionRefreshTimes& times, double difference, double now)
{
    TextSelectionRefreshStep step;
    if (difference >= textSelectionChangeThreshold && !times.dueAt) {
        times.dueAt = now + textSelectionChangeDelay;
        step.changeDetected = true;
    }
    if (times.dueAt && now >= *times.dueAt)
        step.refresh = TextSelectionRefreshKind::contentChange;
    else if (times.lastRecognitionAt && now - *times.lastRecognitionAt >= textSelectionPeriodicRefresh)
        step.refresh = TextSelectionRefreshKind::periodic;
    return step;
}

} // namespace vidmira::display
