#include "TimedCaptureScenario.h"

#include "capture/CaptureSessionCoordinator.h"

#include <cerrno>

namespace vidmira {
namespace {

const QString stalledReasserted = QStringLiteral("Re-applied selected capture mode (stalled stream).");
const QString mismatchReasserted = QStringLiteral("Re-applied selected capture mode (mode mismatch).");
const QString recommitting =
    QStringLiteral("No recent video frame; recommitting the capture graph without rebuilding video input.");
const QString rebuilding =
    QStringLiteral("No recent video frame after repeated recovery attempts; rebuilding the capture graph.");
const QString settling =
    QStringLiteral("Capture mode is still settling; delaying recovery while the selected mode negotiates.");
const QString reassertingEarly =
    QStringLiteral("Delivered frames do not match the selected mode; reasserting before the settle window expires.");

class HealthMonitorScenario : public testing::TimedCaptureScenario {
protected:
    // True when lines holds sequence as consecutive lines.
    static bool containsRun(const QStringList& lines, const QStringList& sequence)
    {
        for (qsizetype first = 0; first + sequence.size() <= lines.size(); ++first) {
            if (lines.mid(first, sequence.size()) == sequence)
                return true;
        }
        return false;
    }

    // Changes the device's format behind the controller's back, as a driver or another
    // program would.
    void switchDeviceFormat(int index)
    {
        ASSERT_FALSE(device->lockForConfiguration());
        device->setActiveFormat(device->formats().at(index));
        device->unlockForConfiguration();
    }

    static void expectSpacedAtLeast(const std::vector<double>& times, double spacing)
    {
        for (std::size_t k = 1; k < times.size(); ++k)
            EXPECT_GE(times[k] - times[k - 1], spacing - 0.11) << "between attempts " << k << " and " << k + 1;
    }
};

TEST_F(HealthMonitorScenario, WithoutADeviceEveryCheckSaysSo)
{
    ASSERT_NO_FATAL_FAILURE(startController());
    advance(5.6); // checks at 1001.5 s to 1005.5 s
    EXPECT_EQ(messages(t0 + 0.1), QStringList(5, QStringLiteral("❌ No active device to monitor resolution.")));
}

TEST_F(HealthMonitorScenario, HealthyCaptureStaysQuietAndPublishesWhatItDelivers)
{
    ASSERT_NO_FATAL_FAILURE(startWithDevice());
    advance(30);
    EXPECT_TRUE(messages(t0 + 0.1).isEmpty()) << messages(t0 + 0.1).join('\n').toStdString();
    EXPECT_FALSE(controller->captureModeMismatchDetected());
    EXPECT_EQ(controller->actualCaptureModeText(), QStringLiteral("320 × 180 @ 60 FPS • BGRA"));
    EXPECT_EQ(controller->expectedCaptureModeDescription(), QStringLiteral("320 × 180 @ 60 FPS • BGRA"));
    const QString diagnostics = controller->captureSessionDiagnostics();
    EXPECT_TRUE(diagnostics.endsWith(QStringLiteral(
        ", expected=320 × 180 @ 60 FPS • BGRA, actual=320 × 180 @ 60 FPS • BGRA, mismatch=no")))
        << diagnostics.toStdString();
}

TEST_F(HealthMonitorScenario, StallAfterTheSettleWindowReassertsAndRecommits)
{
    ASSERT_NO_FATAL_FAILURE(startWithDevice());
    advance(1);
    device->stopFrames(true);
    const int commitsBefore = session().commitCount();
    const int locksBefore = device->lockCount();

    // Stalled from about 1003 s on, but the settle window of the mode applied at 1000 s
    // holds every repair back until 1012 s, without a line.
    advance(11);
    EXPECT_TRUE(messages(t0 + 0.1).isEmpty());

    advance(1);
    EXPECT_EQ(messages(t0 + 12), (QStringList{stalledReasserted, recommitting}));
    // Locked by the reassert, then by the recommit's own re-application of the mode.
    EXPECT_EQ(device->lockCount(), locksBefore + 2);
    EXPECT_EQ(session().commitCount(), commitsBefore + 1);

    // The successful reassert opened a new settle window: the next attempt is 12 s later.
    advance(14);
    const auto attempts = timesOf(stalledReasserted);
    ASSERT_EQ(attempts.size(), 2u);
    EXPECT_NEAR(attempts[0], t0 + 12.5, 0.11);
    EXPECT_NEAR(attempts[1], t0 + 24.5, 0.11);
}

// A stream that fails is known at once: the check runs on the main thread without
// waiting for the frames to age, and keeps the settle window; a vanished device is left
// to hot plug.
TEST_F(HealthMonitorScenario, AFailedStreamIsCheckedAtOnce)
{
    using platform::CaptureError;
    ASSERT_NO_FATAL_FAILURE(startWithDevice());
    const CaptureError ioError{CaptureError::Kind::failed, "errno", EIO, "Input/output error"};

    // Inside the settle window the failure is waited out, without a line.
    advance(1);
    session().failStream(ioError);
    settle();
    EXPECT_TRUE(messages(t0 + 0.1).isEmpty());

    advance(13);
    const double failedAt = clock.uptime();
    device->stopFrames(true);
    session().failStream({CaptureError::Kind::disconnected, "errno", ENODEV, "No such device"});
    settle();
    EXPECT_TRUE(messages(failedAt).isEmpty());

    session().failStream(ioError);
    settle();
    EXPECT_EQ(messages(failedAt), (QStringList{stalledReasserted, recommitting}));
    EXPECT_EQ(timesOf(stalledReasserted).back(), failedAt);
}

TEST_F(HealthMonitorScenario, RepeatedStallsRebuildAtMostEveryFortyFiveSeconds)
{
    ASSERT_NO_FATAL_FAILURE(startWithDevice());
    advance(1);
    device->stopFrames(true);
    advance(130);

    const auto attempts = timesOf(stalledReasserted);
    const auto rebuilds = timesOf(rebuilding);
    // Attempts 12 s apart from 1012.5 s; the fourth rebuilds (no rebuild yet this
    // process), and the count starts over, so the eighth rebuilds again, 48 s later.
    ASSERT_GE(attempts.size(), 9u);
    expectSpacedAtLeast(attempts, 12);
    ASSERT_EQ(rebuilds.size(), 2u);
    EXPECT_NEAR(rebuilds[0], attempts[3], 0.11);
    EXPECT_NEAR(rebuilds[1], attempts[7], 0.11);
    EXPECT_GE(rebuilds[1] - rebuilds[0], 45.0);
    EXPECT_EQ(timesOf(recommitting).size(), attempts.size() - 2);
    EXPECT_TRUE(containsRun(messages(), {stalledReasserted, rebuilding}));
    // A rebuild stops the session and starts it again.
    EXPECT_GE(session().stopCount(), 2);
}

TEST_F(HealthMonitorScenario, RebuildWaitsForFortyFiveSecondsSinceTheLastOne)
{
    ASSERT_NO_FATAL_FAILURE(startWithDevice());
    advance(1);
    device->stopFrames(true);
    advance(50); // attempts at 1012.5, 1024.5, 1036.5 and 1048.5, the last rebuilding
    ASSERT_EQ(timesOf(rebuilding).size(), 1u);

    // Frames come back briefly and stop again: the count starts over, but even four new
    // attempts may not rebuild while the last rebuild is under 45 s old.
    device->stopFrames(false);
    advance(1);
    device->stopFrames(true);
    advance(90);
    const auto rebuilds = timesOf(rebuilding);
    ASSERT_EQ(rebuilds.size(), 2u);
    EXPECT_GE(rebuilds[1] - rebuilds[0], 45.0);
}

TEST_F(HealthMonitorScenario, AFrameBetweenAttemptsStartsTheCountOver)
{
    ASSERT_NO_FATAL_FAILURE(startWithDevice());
    advance(1);
    device->stopFrames(true);
    // Three attempts (1012.5, 1024.5, 1036.5), then a frame, then three more: never the
    // four in a row that a rebuild needs.
    advance(38);
    ASSERT_EQ(timesOf(stalledReasserted).size(), 3u);
    device->stopFrames(false);
    advance(0.5);
    device->stopFrames(true);
    advance(40);
    EXPECT_GE(timesOf(stalledReasserted).size(), 6u);
    EXPECT_TRUE(timesOf(rebuilding).empty());
}

TEST_F(HealthMonitorScenario, DeviceRunningAnotherFormatIsReassertedAsAModeMismatch)
{
    ASSERT_NO_FATAL_FAILURE(startWithDevice());
    advance(13); // past the settle window
    ASSERT_NO_FATAL_FAILURE(switchDeviceFormat(1));
    advance(1);

    const QStringList seen = messages(t0 + 13);
    ASSERT_GE(seen.size(), 2) << joined(seen);
    EXPECT_TRUE(seen[0].startsWith(QStringLiteral("⚠️ Active capture settings changed unexpectedly: device 160x120 @ "
                                                  "59.999 FPS, delivered frame ")))
        << joined(seen);
    EXPECT_TRUE(seen[0].endsWith(QStringLiteral(", expected 320x180 @ 60.000 FPS."))) << seen[0].toStdString();
    EXPECT_EQ(seen[1], mismatchReasserted);
    EXPECT_EQ(device->activeFormat(), controller->activeFormat());

    // Repaired: later checks find the mode right and say nothing.
    advance(20);
    EXPECT_EQ(messages(t0 + 15).filter(QStringLiteral("Active capture settings")).size(), 0);
    EXPECT_FALSE(controller->captureModeMismatchDetected());
}

TEST_F(HealthMonitorScenario, StalledDriftReassertsAsAStalledMismatchWithoutARecommitLine)
{
    ASSERT_NO_FATAL_FAILURE(startWithDevice());
    advance(1);
    device->grantFrameRate(59.94);
    device->stopFrames(true);
    const QString drift = QStringLiteral("⚠️ Active capture settings changed unexpectedly: device 320x180 @ 59.941 "
                                         "FPS, delivered frame 320x180, expected 320x180 @ 60.000 FPS.");
    const QString stalledMismatch = QStringLiteral("Re-applied selected capture mode (stalled mismatch).");

    // Inside the settle window the drift is logged and waited out, stalled or not.
    advance(11.2);
    EXPECT_EQ(messages(t0 + 11.2), (QStringList{drift, settling}));

    advance(1);
    EXPECT_EQ(messages(t0 + 12.2),
              (QStringList{drift,
                           "Capture stream is stalled while the device reports a different actual mode; reasserting "
                           "the selected mode.",
                           stalledMismatch}));

    // Attempts 12 s apart; the fourth rebuilds, and no attempt logs a recommit.
    advance(37);
    const auto attempts = timesOf(stalledMismatch);
    ASSERT_EQ(attempts.size(), 4u);
    expectSpacedAtLeast(attempts, 12);
    const auto rebuilds = timesOf(rebuilding);
    ASSERT_EQ(rebuilds.size(), 1u);
    EXPECT_NEAR(rebuilds[0], attempts[3], 0.11);
    EXPECT_TRUE(timesOf(recommitting).empty());
    EXPECT_TRUE(timesOf(stalledReasserted).empty());
    EXPECT_TRUE(timesOf(mismatchReasserted).empty());
}

TEST_F(HealthMonitorScenario, DeviceWithoutFormatsIsLeftToHotPlugHandling)
{
    ASSERT_NO_FATAL_FAILURE(startWithDevice());
    advance(1);
    device->setFormats({});
    log.clear();
    advance(1);
    EXPECT_EQ(messages(), QStringList{"❌ No formats available for device Sim One. Waiting for device "
                                      "reconnect/removal timer to handle cleanup..."});
}

TEST_F(HealthMonitorScenario, ADriftAfterAHealthySpellIsReassertedAgain)
{
    ASSERT_NO_FATAL_FAILURE(startWithDevice());
    advance(13);
    ASSERT_NO_FATAL_FAILURE(switchDeviceFormat(1));
    advance(1);
    ASSERT_EQ(timesOf(mismatchReasserted).size(), 1u);
    advance(20); // repaired and healthy since

    // The device holds exactly what the first reassert gave it, but this is a new drift:
    // it is reasserted, not skipped as one the device cannot mend.
    device->deliverFrameSize(std::pair{640, 360});
    advance(1);
    EXPECT_EQ(timesOf(mismatchReasserted).size(), 2u) << joined(messages(t0 + 34));
}

TEST_F(HealthMonitorScenario, DriftInsideTheSettleWindowIsWaitedOut)
{
    ASSERT_NO_FATAL_FAILURE(startWithDevice());
    advance(1);
    device->grantFrameRate(59.94);
    advance(1);
    EXPECT_EQ(messages(t0 + 1),
              (QStringList{"⚠️ Active capture settings changed unexpectedly: device 320x180 @ 59.941 FPS, delivered "
                           "frame 320x180, expected 320x180 @ 60.000 FPS.",
                           settling}));
    EXPECT_TRUE(controller->captureModeMismatchDetected());
    EXPECT_EQ(controller->actualCaptureModeText(), QStringLiteral("320 × 180 @ 59.94 FPS • BGRA"));
}

TEST_F(HealthMonitorScenario, ANearbyRateTheDriverInsistsOnIsReassertedOnceOnly)
{
    ASSERT_NO_FATAL_FAILURE(startWithDevice());
    device->grantFrameRate(59.94); // 0.06 from the selected 60: a drift (59.941 at whole microseconds)
    advance(60);

    // One reassert tries the selected rate again; the device answers with the same rate,
    // so each later one is skipped instead of restarting the stream every 13 s.
    EXPECT_EQ(timesOf(mismatchReasserted).size(), 1u);
    const auto skipped = timesOf(QStringLiteral(
        "Selected capture mode is already applied as the device allows (mode mismatch); not restarting the stream."));
    EXPECT_GE(skipped.size(), 2u);
    expectSpacedAtLeast(skipped, 12);
    EXPECT_TRUE(controller->captureModeMismatchDetected());
    EXPECT_EQ(controller->actualCaptureModeText(), QStringLiteral("320 × 180 @ 59.94 FPS • BGRA"));
    EXPECT_TRUE(messages().filter(QStringLiteral("Capture area reset")).isEmpty());
}

TEST_F(HealthMonitorScenario, WronglySizedFramesTriggerAtMostOneImmediateCheckPerTwoSeconds)
{
    ASSERT_NO_FATAL_FAILURE(startWithDevice());
    advance(0.5);
    device->deliverFrameSize(std::pair{640, 360});
    advance(9); // all inside the settle window that ends at 1012 s

    const auto early = timesOf(reassertingEarly);
    ASSERT_GE(early.size(), 4u);
    EXPECT_LE(early.size(), 5u);
    expectSpacedAtLeast(early, 2);
    EXPECT_EQ(timesOf(mismatchReasserted).size(), 1u); // the later ones find it applied
    // The timer's own checks in between only wait.
    EXPECT_FALSE(timesOf(settling).empty());
    EXPECT_TRUE(controller->captureModeMismatchDetected());
    EXPECT_EQ(controller->actualCaptureModeText(),
              QStringLiteral("640 × 360 @ 60 FPS • BGRA (device reports 320 × 180)"));
}

TEST_F(HealthMonitorScenario, FailedMismatchReassertClearsTheCaptureArea)
{
    ASSERT_NO_FATAL_FAILURE(startWithDevice());
    controller->setCaptureArea(QRectF(10, 10, 100, 100));
    advance(13);
    ASSERT_NO_FATAL_FAILURE(switchDeviceFormat(1));
    device->refuseLock(platform::CaptureError{platform::CaptureError::Kind::busy, "errno", 16,
                                              "Device or resource busy"});
    advance(1);

    const QStringList seen = messages(t0 + 13);
    // Both the frame path's immediate check and the timer's check retry while it fails.
    ASSERT_GE(seen.size(), 4) << joined(seen);
    EXPECT_EQ(seen[1], QStringLiteral("❌ Failed to reapply selected capture mode: Device or resource busy"));
    EXPECT_EQ(seen[2], QStringLiteral("Capture area cleared."));
    EXPECT_EQ(seen[3], QStringLiteral("🔲 Capture area reset due to format mismatch."));
    EXPECT_FALSE(controller->captureArea());
}

TEST_F(HealthMonitorScenario, RateNoLongerOfferedFailsTheReassert)
{
    ASSERT_NO_FATAL_FAILURE(startWithDevice());
    log.clear();
    const auto locks = device->lockCount();
    // The 160 x 120 format offers 30 frames per second only.
    EXPECT_FALSE(controller->reassertSelectedCaptureMode(device, device->formats().at(1), 60.0,
                                                         QStringLiteral("mode mismatch")));
    settle();
    EXPECT_EQ(messages(), QStringList{"❌ Failed to reapply selected capture mode: Selected FPS is no longer supported."});
    EXPECT_EQ(device->lockCount(), locks);
}

TEST_F(HealthMonitorScenario, RemovedInputClearsThePublishedMismatch)
{
    ASSERT_NO_FATAL_FAILURE(startWithDevice());
    device->grantFrameRate(59.94);
    advance(2);
    ASSERT_TRUE(controller->captureModeMismatchDetected());
    system->unplug("sim-1");
    advance(5);
    EXPECT_FALSE(controller->activeDevice());
    EXPECT_FALSE(controller->actualCaptureModeText());
    EXPECT_FALSE(controller->captureModeMismatchDetected());
    EXPECT_EQ(messages().last(), QStringLiteral("❌ No active device to monitor resolution."));
}

TEST_F(HealthMonitorScenario, TerminationStopsTheMonitor)
{
    ASSERT_NO_FATAL_FAILURE(startController());
    advance(2);
    ASSERT_FALSE(messages().isEmpty());
    bool finished = false;
    controller->prepareForTermination([&] { finished = true; });
    controller->videoOutputQueue()->sync([] {});
    log.clear();
    advance(5);
    EXPECT_TRUE(messages().filter(QStringLiteral("monitor")).isEmpty());
}

TEST_F(HealthMonitorScenario, NoImmediateCheckRunsOnceTerminationHasBegun)
{
    ASSERT_NO_FATAL_FAILURE(startWithDevice());
    advance(1);
    controller->prepareForTermination([] {});
    log.clear();
    // A wrongly sized frame still on its way when termination began.
    controller->captureOutput(platform::VideoFrame::allocate(640, 360, platform::pixelformat::bgra, 640 * 4));
    advance(2);
    EXPECT_TRUE(messages().filter(QStringLiteral("Active capture settings")).isEmpty()) << joined(messages());
    EXPECT_TRUE(messages().filter(QStringLiteral("Re-applied")).isEmpty()) << joined(messages());
}

} // namespace
} // namespace vidmira
