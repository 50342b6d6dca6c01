/*
 * Keeps the memory of stream repairs in one guarded State that several threads share. The decide
 * methods read the stored values, pass them to the decision function and store its answer within a
 * single with call, so no other thread can change a count or time in between. The thresholds
 * themselves lie in those decision functions.
 */
#include "capture/controller/CaptureRecoveryState.h"

#include "capture/controller/CaptureHealthDecision.h"
#include "platform/time/Clock.h"

namespace vidmira::controller {

double CaptureRecoveryState::settleUntil() const
{
    return state_.read().settleUntil;
}

void CaptureRecoveryState::raiseSettleWindow()
{
    const double now = platform::processClock().uptime();
    state_.with([&](State& state) { state.settleUntil = raisedSettleUntil(state.settleUntil, now); });
}

void CaptureRecoveryState::clearStalledRecoveries()
{
    state_.with([](State& state) { state.stalledRecoveryCount = 0; });
}

// Leaves settleUntil and lastGraphRebuild as they are: clearing the frames neither ends a settle
// window nor forgets when the graph was last rebuilt.
void CaptureRecoveryState::resetFrameRecovery()
{
    state_.with([](State& state) {
        state.stalledRecoveryCount = 0;
        state.lastDeliveredFrameMismatchCheck = 0;
    });
}

bool CaptureRecoveryState::deliveredFrameNeedsCheck(bool sizeMatches, double now)
{
    return state_.with([&](State& state) {
        const auto check = decideDeliveredFrameCheck(sizeMatches, now, state.lastDeliveredFrameMismatchCheck);
        state.lastDeliveredFrameMismatchCheck = check.lastCheck;
        return check.checkNow;
    });
}

bool CaptureRecoveryState::shouldRebuildGraph(double now)
{
    return state_.with([&](State& state) {
        const auto decision = decideGraphRebuild(state.stalledRecoveryCount, state.lastGraphRebuild, now);
        state.stalledRecoveryCount = decision.attemptCount;
        state.lastGraphRebuild = decision.lastRebuild;
        return decision.rebuild;
    });
}

} // namespace vidmira::controller
