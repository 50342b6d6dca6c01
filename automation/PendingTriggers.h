#pragma once

#include "automation/AutomationRecords.h"

#include <deque>
#include <vector>

namespace vidmira {

// The screen watcher's matches waiting for an automation client, oldest first. Only the
// newest 50 are kept, so an agent that never polls cannot make the queue grow. Polling
// takes them all. Main thread only.
class PendingTriggers {
public:
    static constexpr std::size_t capacity = 50;

    // The application's queue: the watcher fills it, trigger polling empties it.
    static PendingTriggers& shared();

    void append(AutomationTriggerEvent event);
    std::vector<AutomationTriggerEvent> takeAll();
    const std::deque<AutomationTriggerEvent>& events() const { return events_; }

private:
    std::deque<AutomationTriggerEvent> events_;
};

} // namespace vidmira
