#pragma once

#include "dongle/MirakeyInputReport.h"

#include <cstddef>
#include <deque>

namespace vidmira::mirakey {

// One report on its way to the link.
struct OutgoingReport {
    MirakeyInputReport report;
    bool requireActive = true; // written only while the send gate is open
    bool motionOnly = false;   // pointer motion with the buttons held as they are, no wheel
};

// The reports that wait while the link takes no more writes. Pointer motion that piles up
// is merged by adding it into the motion waiting last (beyond ±32767 it goes on in a further
// report, never cut off), so that a fast mouse on a slow link builds no backlog and the
// pointer still travels the whole way; keys, buttons, wheel and media keys are never merged
// or dropped and keep their order.
class ReportOutbox {
public:
    void push(OutgoingReport outgoing);
    bool empty() const { return queue_.empty(); }
    std::size_t size() const { return queue_.size(); }
    const OutgoingReport& front() const { return queue_.front(); }
    OutgoingReport pop();
    void clear() { queue_.clear(); }

private:
    std::deque<OutgoingReport> queue_;
};

} // namespace vidmira::mirakey
