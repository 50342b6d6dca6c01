#include "automation/PendingTriggers.h"

namespace vidmira {

PendingTriggers& PendingTriggers::shared()
{
    static PendingTriggers queue;
    return queue;
}

void PendingTriggers::append(AutomationTriggerEvent event)
{
    events_.push_back(std::move(event));
    while (events_.size() > capacity)
        events_.pop_front();
}

std::vector<AutomationTriggerEvent> PendingTriggers::takeAll()
{
    std::vector<AutomationTriggerEvent> taken(std::make_move_iterator(events_.begin()),
                                              std::make_move_iterator(events_.end()));
    events_.clear();
    return taken;
}

} // namespace vidmira
