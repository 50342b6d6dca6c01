/*
 * Follows frames from a simulated device through DeviceObj to the display, the published colour
 * description, the capture area and the snapshots. Tests move time on with advance(), which lets
 * the device deliver frames, and call settle() to run work queued for the main thread. The
 * controller keeps the latest frame, and snapshots are taken from it, cropped to the capture area
 * on request. Putting a mode into use drops both that frame and its colour description.
 */
#include "TimedCaptureScenario.h"

#include "tests/fakes/FakeDisplayViewController.h"

#include "platform/video/ColorTags.h"

#include <thread>

namespace vidmira {
namespace {

class FramePathScenario : public testing::TimedCaptureScenario {
protected:
    // Counts signals, not descriptions, so clearing the description adds one as well.
    int colorPublications = 0;

    // Needs an existing controller, so it is called after the start helper; earlier publications
    // are not counted.
    void countColorPublications()
    {
        QObject::connect(controller.get(), &DeviceObj::currentVideoColorMetadataChanged,
                         [this] { ++colorPublications; });
    }
};

TEST_F(FramePathScenario, EveryFrameReachesTheDisplayUncopiedWithItsColour)
{
    // A fatal assertion inside a helper only returns from that helper. This wrapper ends the test
    // too, which would otherwise go on without a working controller or device.
    ASSERT_NO_FATAL_FAILURE(startWithDevice());
    auto display = std::make_shared<testing::FakeDisplayViewController>();
    controller->setViewController(display);
    advance(0.5, 0.01);

    const auto frames = display->frames();
    // Half a second at 60 frames per second is about 30 frames, so asking for ten leaves ample
    // room.
    ASSERT_GE(frames.size(), 10u);
    // The display gets the very frame the controller keeps, not a copy of its pixels.
    EXPECT_EQ(frames.back().frame, controller->latestCapturedFrame());
    EXPECT_EQ(frames.back().colorMetadata, controller->currentVideoColorMetadata());
    EXPECT_EQ(frames.back().frame->pixelFormat(), platform::pixelformat::bgra);
}

TEST_F(FramePathScenario, FrameBeforeAnyDisplayIsKeptAndSnapshotted)
{
    ASSERT_NO_FATAL_FAILURE(startWithDevice());
    advance(0.2);
    ASSERT_TRUE(controller->latestCapturedFrame());
    // No display was ever registered, so the snapshot relies on the frame the controller kept.
    // Cropping is requested, but no capture area is set, which is why there is neither a crop
    // rectangle nor an "Applied" line.
    auto snapshot = controller->currentFrameSnapshot(true, QStringLiteral("automation"));
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->sourceSize, QSize(320, 180));
    EXPECT_FALSE(snapshot->cropRect);
    // One value for each cell of a 64 by 36 grid: 64 * 36 = 2304.
    EXPECT_EQ(snapshot->fingerprint.size(), 2304u);
    EXPECT_TRUE(messages().filter(QStringLiteral("Applied")).isEmpty());
}

TEST_F(FramePathScenario, ColourIsPublishedOncePerChange)
{
    ASSERT_NO_FATAL_FAILURE(startWithDevice());
    countColorPublications();
    advance(1);
    // Dozens of frames arrive in this second, yet only the first one brings a new description.
    EXPECT_EQ(colorPublications, 1);
    ASSERT_TRUE(controller->currentVideoColorMetadata());
    EXPECT_EQ(metric(QStringLiteral("🎨"), QStringLiteral("Color")), controller->currentVideoColorMetadata()->summary());

    // Equal descriptions neither publish nor touch the metric again.
    Metrics::resetForTesting();
    advance(1);
    EXPECT_EQ(colorPublications, 1);
    // The metric was wiped just before, so it could be back only if the controller had written it
    // again.
    EXPECT_FALSE(metric(QStringLiteral("🎨"), QStringLiteral("Color")));

    // An HDR transfer is a change: published once, with the HDR line once.
    device->setColorTags({platform::colortag::primariesITU_R_2020, platform::colortag::transferSMPTE_ST_2084_PQ,
                          platform::colortag::matrixITU_R_2020});
    advance(1);
    EXPECT_EQ(colorPublications, 2);
    EXPECT_TRUE(controller->currentVideoColorMetadata()->isHDRTagged);
    EXPECT_EQ(timesOf(QStringLiteral(
                  "HDR-tagged input detected; Vidmira is currently rendering it through the SDR capture path."))
                  .size(),
              1u);
    EXPECT_EQ(metric(QStringLiteral("🎨"), QStringLiteral("Color")), controller->currentVideoColorMetadata()->summary());

    // A new mode forgets the frame state: the next frame publishes again although its
    // description did not change.
    Metrics::resetForTesting();
    controller->setActiveDevice(device, device->formats().at(1), std::nullopt, false);
    // No time passes between the mode change and these checks, so the frame and its description
    // must be cleared within the call itself.
    EXPECT_FALSE(controller->latestCapturedFrame());
    EXPECT_FALSE(controller->currentVideoColorMetadata());
    advance(1);
    EXPECT_EQ(colorPublications, 4); // cleared, then published
    EXPECT_TRUE(controller->currentVideoColorMetadata());
    EXPECT_TRUE(metric(QStringLiteral("🎨"), QStringLiteral("Color")));
}

TEST_F(FramePathScenario, CaptureAreaTextsAndThread)
{
    ASSERT_NO_FATAL_FAILURE(startController());
    log.clear();

    // The thread is joined first, so the area is unset below because the change is queued, not
    // because the call has yet to happen.
    std::thread([&] { controller->setCaptureArea(QRectF(12.7, 40.2, 640.9, 360.0)); }).join();
    EXPECT_FALSE(controller->captureArea()) << "applied later, on the main thread";
    settle();
    EXPECT_EQ(controller->captureArea(), QRectF(12.7, 40.2, 640.9, 360.0));
    // The metric drops the fractions (12.7 becomes 12, 640.9 becomes 640), while the stored area
    // keeps them.
    EXPECT_EQ(metric(QStringLiteral("🟩"), QStringLiteral("Capture Area")), QStringLiteral("640x360 at (12,40)"));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // On the main thread the call takes effect at once, so no settle() is needed before the check.
    // A rectangle with a NaN or infinite member is refused and the previous area stays.
    controller->setCaptureArea(QRectF(0, 0, nan, 10));
    controller->setCaptureArea(QRectF(0, std::numeric_limits<double>::infinity(), 10, 10));
    EXPECT_EQ(controller->captureArea(), QRectF(12.7, 40.2, 640.9, 360.0));

    // These values are finite and therefore accepted, but lie outside the 64-bit integer range.
    // The metric must clamp them to the range's limits, since converting such a double to an
    // integer directly is undefined in C++.
    controller->setCaptureArea(QRectF(-1e30, 0, 1e31, 10));
    EXPECT_EQ(metric(QStringLiteral("🟩"), QStringLiteral("Capture Area")),
              QStringLiteral("9223372036854775807x10 at (-9223372036854775808,0)"));

    controller->clearCaptureArea();
    // The second call finds nothing to clear, but still logs its line, as the list below shows.
    controller->clearCaptureArea();
    EXPECT_FALSE(controller->captureArea());
    EXPECT_FALSE(metric(QStringLiteral("🟩"), QStringLiteral("Capture Area")));
    settle();
    // The long numbers are the exact values of the doubles nearest to -1e30 and 1e31, written with
    // one decimal.
    EXPECT_EQ(messages(), (QStringList{
                              "Capture area set to: (12.7, 40.2, 640.9, 360.0)",
                              "Capture area ignored: not a finite rectangle.",
                              "Capture area ignored: not a finite rectangle.",
                              "Capture area set to: (-1000000000000000019884624838656.0, 0.0, "
                              "9999999999999999635896294965248.0, 10.0)",
                              "Capture area cleared.",
                              "Capture area cleared.",
                          }));
}

TEST_F(FramePathScenario, SnapshotsAndFingerprintsApplyTheCaptureArea)
{
    ASSERT_NO_FATAL_FAILURE(startWithDevice());
    // The bars give the picture some structure. With a single flat colour the cropped and the
    // whole frame could have equal fingerprints, and the EXPECT_NE below would prove nothing.
    device->setPainter(platform::simulated::colorBars());
    advance(0.2);
    controller->setCaptureArea(QRectF(-100, -50, 300, 200));
    settle();
    log.clear();

    auto cropped = controller->currentFrameSnapshot(true, QStringLiteral("automation"));
    ASSERT_TRUE(cropped);
    // The area spans -100 to 200 across and -50 to 150 down. Clipped to the 320x180 frame, that
    // leaves 200x150 pixels starting at the origin.
    EXPECT_EQ(cropped->cropRect, QRect(0, 0, 200, 150));
    EXPECT_EQ(cropped->sourceSize, QSize(320, 180));
    EXPECT_EQ(cropped->image.size(), QSize(200, 150));
    const auto frame = controller->latestCapturedFrame();
    EXPECT_EQ(cropped->fingerprint, controller->frameFingerprint(*frame, true, 64, 36));
    EXPECT_NE(cropped->fingerprint, controller->frameFingerprint(*frame, false, 64, 36));

    auto whole = controller->currentFrameSnapshot(false, QStringLiteral("automation"));
    ASSERT_TRUE(whole);
    EXPECT_FALSE(whole->cropRect);

    controller->setCaptureArea(QRectF(1000, 1000, 10, 10));
    // The area lies wholly outside the frame, so no pixels remain. The result is no snapshot at
    // all, not a fallback to the whole frame.
    EXPECT_FALSE(controller->currentFrameSnapshot(true, QStringLiteral("automation")));

    // The stride is 8 pixels at two bytes each. Fingerprints are computed for BGRA only, so this
    // frame yields none and is logged.
    auto yuyv = platform::VideoFrame::allocate(8, 8, platform::pixelformat::yuyv, 16);
    EXPECT_FALSE(controller->frameFingerprint(*yuyv, false, 64, 36));
    settle();
    // The uncropped snapshot leaves no line of its own; "Applied" appears once, for the cropped
    // one.
    EXPECT_EQ(messages(), (QStringList{
                              "Applied 200x150 capture area for automation.",
                              "Capture area set to: (1000.0, 1000.0, 10.0, 10.0)",
                              "Failed to fingerprint frame for automation.",
                              "Frame fingerprint skipped: expected BGRA pixel buffer.",
                          }));
}

TEST_F(FramePathScenario, MissingFramesAreReported)
{
    ASSERT_NO_FATAL_FAILURE(startController());
    log.clear();
    EXPECT_FALSE(controller->currentFrameSnapshot(false, QStringLiteral("text capture")));
    // A null frame is logged as an error and must not be kept as the latest one.
    controller->captureOutput(nullptr);
    EXPECT_FALSE(controller->latestCapturedFrame());
    settle();
    EXPECT_EQ(messages(), (QStringList{"No valid video frame available for text capture.",
                                       "ERROR: Failed to extract pixel buffer."}));
}

} // namespace
} // namespace vidmira
