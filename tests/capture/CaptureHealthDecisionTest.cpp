#include "capture/controller/CaptureHealthDecision.h"

#include <gtest/gtest.h>

#include <vector>

namespace vidmira {
namespace {

using Action = CaptureHealthAction;

CaptureHealthReadings running()
{
    CaptureHealthReadings r;
    r.hasActiveDevice = true;
    r.hasSelectedFormat = true;
    r.deviceListsFormats = true;
    r.now = 100;
    return r;
}

TEST(CaptureHealthDecision, EachCheckChoosesOneAction)
{
    struct Case {
        const char* what;
        CaptureHealthReadings readings;
        CaptureHealthDecision decision;
    };
    auto with = [](auto change) {
        CaptureHealthReadings r = running();
        change(r);
        return r;
    };
    const Case cases[] = {
        {"no device", {}, {Action::reportNoActiveDevice}},
        {"no format", with([](auto& r) { r.hasSelectedFormat = false; r.stalled = true; }),
         {Action::reportNoSelectedFormat}},
        {"no device formats", with([](auto& r) { r.deviceListsFormats = false; }), {Action::reportNoDeviceFormats}},
        {"healthy", running(), {Action::markHealthy}},
        {"healthy while settling", with([](auto& r) { r.settleUntil = 105; }), {Action::markHealthy}},
        {"stalled while settling", with([](auto& r) { r.stalled = true; r.settleUntil = 100.5; }),
         {Action::waitOutStallWhileSettling}},
        {"stalled, settle window just over", with([](auto& r) { r.stalled = true; r.settleUntil = 100; }),
         {Action::recoverStalledStream}},
        {"stalled, attempt 9.9 s ago", with([](auto& r) { r.stalled = true; r.lastRecoveryAttempt = 90.1; }),
         {Action::waitForRecoverySpacing}},
        {"stalled, attempt 10 s ago", with([](auto& r) { r.stalled = true; r.lastRecoveryAttempt = 90; }),
         {Action::recoverStalledStream}},
        {"drift while settling", with([](auto& r) { r.modeDrift = true; r.settleUntil = 110; }),
         {Action::waitOutDriftWhileSettling}},
        {"size drift while settling, timer check", with([](auto& r) { r.sizeDrift = true; r.settleUntil = 110; }),
         {Action::waitOutDriftWhileSettling}},
        {"size drift while settling, immediate check",
         with([](auto& r) { r.sizeDrift = true; r.immediate = true; r.settleUntil = 110; }),
         {Action::reassertDrift, true}},
        {"mode drift while settling, immediate check",
         with([](auto& r) { r.modeDrift = true; r.immediate = true; r.settleUntil = 110; }),
         {Action::waitOutDriftWhileSettling}},
        {"size drift, immediate check, stalled, settling",
         with([](auto& r) { r.sizeDrift = true; r.immediate = true; r.stalled = true; r.settleUntil = 110; }),
         {Action::waitOutDriftWhileSettling}},
        {"drift with frames", with([](auto& r) { r.modeDrift = true; r.lastRecoveryAttempt = 99; }),
         {Action::reassertDrift, false}},
        {"stalled drift", with([](auto& r) { r.modeDrift = true; r.stalled = true; }), {Action::recoverStalledDrift}},
        {"stalled drift, attempt 5 s ago",
         with([](auto& r) { r.sizeDrift = true; r.stalled = true; r.lastRecoveryAttempt = 95; }),
         {Action::waitForStalledDriftSpacing}},
    };
    for (const auto& c : cases) {
        const auto decision = decideCaptureHealth(c.readings);
        EXPECT_EQ(decision.action, c.decision.action) << c.what;
        EXPECT_EQ(decision.reassertsBeforeSettleEnds, c.decision.reassertsBeforeSettleEnds) << c.what;
    }
}

TEST(CaptureHealthDecision, DriftRules)
{
    EXPECT_TRUE(isCaptureModeDrift(true, 59.94, 60));  // 0.06 apart
    EXPECT_FALSE(isCaptureModeDrift(true, 59.96, 60)); // 0.04 apart
    EXPECT_FALSE(isCaptureModeDrift(true, 23.976, 24));
    EXPECT_TRUE(isCaptureModeDrift(false, 60, 60));
    EXPECT_TRUE(isCaptureModeDrift(true, 0, 60)); // the device reports no rate

    const QSize selected(1280, 720);
    EXPECT_TRUE(isDeliveredSizeDrift(QSize(1920, 1080), selected));
    EXPECT_TRUE(isDeliveredSizeDrift(QSize(1280, 721), selected));
    EXPECT_FALSE(isDeliveredSizeDrift(QSize(1280, 720), selected));
    EXPECT_FALSE(isDeliveredSizeDrift(QSize(0, 0), selected));
    EXPECT_FALSE(isDeliveredSizeDrift(QSize(1920, 0), selected));
    EXPECT_FALSE(isDeliveredSizeDrift(std::nullopt, selected));
}

// Just after boot the uptime is small, so "now - 0" is small too; a zero time stamp must
// still read as "never", not as "a moment ago".
TEST(CaptureHealthDecision, ZeroTimeStampsMeanNeverShortlyAfterBoot)
{
    const double now = 1.5;
    EXPECT_TRUE(isCaptureStalled(now, 0));
    EXPECT_FALSE(isCaptureStalled(now, 0.5));
    EXPECT_TRUE(isRecoverySpacingElapsed(now, 0));
    EXPECT_FALSE(isRecoverySpacingElapsed(now, 0.5));
    EXPECT_EQ(decideDeliveredFrameCheck(false, now, 0), (DeliveredFrameCheck{true, now}));
    EXPECT_EQ(decideDeliveredFrameCheck(false, now, 0.5), (DeliveredFrameCheck{false, 0.5}));
    EXPECT_EQ(decideGraphRebuild(3, 0, now), (GraphRebuildDecision{true, 0, now}));
    EXPECT_EQ(decideGraphRebuild(3, 0.5, now), (GraphRebuildDecision{false, 4, 0.5}));
}

TEST(CaptureHealthDecision, StallThresholdAndSettleWindow)
{
    EXPECT_FALSE(isCaptureStalled(102, 100));
    EXPECT_TRUE(isCaptureStalled(102.01, 100));
    EXPECT_DOUBLE_EQ(raisedSettleUntil(0, 100), 112);
    EXPECT_DOUBLE_EQ(raisedSettleUntil(130, 100), 130); // never shrinks
}

TEST(CaptureHealthDecision, RebuildNeedsFourAttemptsAndFortyFiveSeconds)
{
    struct Case {
        std::int64_t count;
        double lastRebuild;
        double now;
        GraphRebuildDecision decision;
    };
    const Case cases[] = {
        {0, 0, 500, {false, 1, 0}},
        {2, 0, 500, {false, 3, 0}},
        {3, 0, 500, {true, 0, 500}},
        {3, 460, 500, {false, 4, 460}},   // 40 s after the last rebuild
        {7, 460, 504.9, {false, 8, 460}}, // the count stays raised
        {8, 460, 505, {true, 0, 505}},    // 45 s: the next attempt rebuilds
    };
    for (const auto& c : cases)
        EXPECT_EQ(decideGraphRebuild(c.count, c.lastRebuild, c.now), c.decision) << c.count << " " << c.now;
}

TEST(CaptureHealthDecision, WronglySizedFramesAskForOneCheckPerTwoSeconds)
{
    // Frames every 0.25 s: wrong from 10.0 s, right at 14.0 s, wrong again from 14.25 s.
    double last = 0;
    std::vector<double> checks;
    for (int k = 0; k <= 28; ++k) {
        const double now = 10.0 + 0.25 * k;
        const bool right = now == 14.0;
        const auto decision = decideDeliveredFrameCheck(right, now, last);
        last = decision.lastCheck;
        if (decision.checkNow)
            checks.push_back(now);
        if (right) {
            EXPECT_EQ(last, 0);
        }
    }
    EXPECT_EQ(checks, (std::vector<double>{10.0, 12.0, 14.25, 16.25}));
}

// The check that follows each second, with reasserts that succeed and no frame at all:
// attempts come 12 s apart once the first settle window ends, and the fourth rebuilds.
TEST(CaptureHealthDecision, StalledTimelineWithSuccessfulReasserts)
{
    CaptureHealthReadings r = running();
    r.stalled = true;
    r.settleUntil = 12.5;
    std::int64_t count = 0;
    double lastRebuild = 0;
    std::vector<double> attempts;
    std::vector<double> rebuilds;
    for (int second = 1; second <= 90; ++second) {
        r.now = second + 0.5;
        if (decideCaptureHealth(r).action != Action::recoverStalledStream)
            continue;
        attempts.push_back(r.now);
        r.lastRecoveryAttempt = r.now;
        r.settleUntil = raisedSettleUntil(r.settleUntil, r.now);
        const auto rebuild = decideGraphRebuild(count, lastRebuild, r.now);
        count = rebuild.attemptCount;
        lastRebuild = rebuild.lastRebuild;
        if (rebuild.rebuild)
            rebuilds.push_back(r.now);
    }
    EXPECT_EQ(attempts, (std::vector<double>{12.5, 24.5, 36.5, 48.5, 60.5, 72.5, 84.5}));
    EXPECT_EQ(rebuilds, (std::vector<double>{48.5}));
}

} // namespace
} // namespace vidmira
