#pragma once

#include "platform/dispatch/ThreadingChecks.h"

#include <cstdint>

namespace vidmira::controller {

// What the repairs of the stream remember between checks: until when a newly applied mode
// settles, how many stalled recoveries ran since the last frame, when the graph was last
// rebuilt and when a delivered frame of the wrong size last asked for a check. The health
// monitor repairs by it; the frame path clears it as frames arrive. Any thread.
class CaptureRecoveryState {
public:
    double settleUntil() const;
    // A mode was just applied: no repair until it had time to settle.
    void raiseSettleWindow();
    // A frame arrived or the stream was found healthy.
    void clearStalledRecoveries();
    // The frame state was cleared.
    void resetFrameRecovery();
    // Whether a delivered frame of this size calls for a check now.
    bool deliveredFrameNeedsCheck(bool sizeMatches, double now);
    // Counts a stalled recovery; true when it should rebuild the graph.
    bool shouldRebuildGraph(double now);

private:
    struct State {
        double settleUntil = 0;
        std::int64_t stalledRecoveryCount = 0;
        double lastGraphRebuild = 0;
        double lastDeliveredFrameMismatchCheck = 0;
    };

    threading::Guarded<State> state_;
};

} // namespace vidmira::controller
