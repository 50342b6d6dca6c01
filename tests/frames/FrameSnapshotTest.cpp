/*
 * Checks that a frame becomes an image with a matching fingerprint and crop, and that each refusal
 * writes the right log line. The fixture supplies a gradient frame, the real sampler and a log
 * sink, so most tests differ just in the frame or area they pass. The snapshot code receives the
 * sampler as a function, which lets one test replace it to reach the later crop check. Log lines
 * build up in call order and are compared as a whole list.
 */
#include "frames/FrameSnapshot.h"

#include "BgraTestFrames.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace vidmira {
namespace {

using testing::Bgra;
using testing::makeBgraFrame;

class FrameSnapshotTest : public ::testing::Test {
protected:
    std::optional<FrameSnapshot> snapshot(const platform::FramePtr& frame, const std::optional<QRectF>& area)
    {
        return makeFrameSnapshot(frame, area, QStringLiteral("text capture"), realFingerprint, logSink());
    }

    SnapshotLog logSink()
    {
        // The lambda holds a pointer to the fixture, so it may be called only while the test
        // object lives.
        return [this](const QString& line) { log << line; };
    }

    static std::optional<FrameFingerprint> realFingerprint(const platform::VideoFrame& frame,
                                                           const std::optional<QRectF>& area)
    {
        auto result = sampleFrameFingerprint(frame, area, frameFingerprintColumns, frameFingerprintRows);
        // The failure reason is dropped here, which is why different sampling failures share one
        // log text.
        if (result.failure)
            return std::nullopt;
        return result.samples;
    }

    // The 64 extra bytes make each row 7744 bytes instead of 7680, so code that ignores the stride
    // reads shifted pixels. GoogleTest builds a new fixture for each test, so a test may release
    // this frame without affecting the others.
    platform::FramePtr frame = makeBgraFrame(1920, 1080, testing::gradient, 1920 * 4 + 64);
    QStringList log;
};

TEST_F(FrameSnapshotTest, WithoutCaptureAreaTheWholeFrameSharesItsPixels)
{
    auto taken = snapshot(frame, std::nullopt);
    ASSERT_TRUE(taken);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(taken->sourceSize, QSize(1920, 1080));
    EXPECT_EQ(taken->image.size(), QSize(1920, 1080));
    EXPECT_FALSE(taken->cropRect);
    EXPECT_EQ(taken->fingerprint, *realFingerprint(*frame, std::nullopt));
    // No pixel copy: the image reads the frame's own memory, row stride included.
    EXPECT_EQ(taken->image.constBits(), frame->plane(0));
    EXPECT_EQ(taken->image.bytesPerLine(), qsizetype(frame->stride(0)));
    EXPECT_EQ(taken->image.pixel(5, 3), QColor(5 * 7 + 3 * 13, 5 * 7 + 3 * 13, 5 * 7 + 3 * 13).rgb());
}

TEST_F(FrameSnapshotTest, CaptureAreaCropsImageAndFingerprintAlike)
{
    struct Case {
        QRectF area;
        QRect crop;
        const char* line;
    };
    const Case cases[] = {
        {{-100, -50, 300, 200}, {0, 0, 200, 150}, "Applied 200x150 capture area for text capture."},
        {{400, 300, -200, -100}, {200, 200, 200, 100}, "Applied 200x100 capture area for text capture."},
        {{12.7, 40.2, 640.9, 360.0}, {12, 40, 642, 361}, "Applied 642x361 capture area for text capture."},
    };
    for (const auto& c : cases) {
        // The sink appends, so without clearing, the second case would also find the first case's
        // line.
        log.clear();
        auto taken = snapshot(frame, c.area);
        ASSERT_TRUE(taken);
        EXPECT_EQ(taken->cropRect, c.crop);
        EXPECT_EQ(taken->sourceSize, QSize(1920, 1080));
        EXPECT_EQ(taken->image.size(), c.crop.size());
        // The crop's first pixel must be the full image's pixel at the crop's corner, which
        // catches an image of the right size taken from the wrong place.
        EXPECT_EQ(taken->image.pixel(0, 0), QImage(frameImage(frame).value()).pixel(c.crop.topLeft()));
        // Sampling the whole-pixel crop must match sampling the requested area, so the fingerprint
        // describes the very pixels the image shows.
        EXPECT_EQ(taken->fingerprint, *realFingerprint(*frame, QRectF(c.crop)));
        EXPECT_EQ(log, QStringList{QString::fromUtf8(c.line)});
    }
}

TEST_F(FrameSnapshotTest, CroppedImageOutlivesTheFrameReference)
{
    auto taken = snapshot(frame, QRectF(10, 20, 30, 40));
    ASSERT_TRUE(taken);
    // This is the last pixel of the 30 x 40 crop, at (39, 59) in the frame, so its read reaches
    // the far end of the cropped memory.
    const QRgb expected = taken->image.pixel(29, 39);
    frame.reset();
    // The image still holds the frame; the sanitizers would see a read of freed memory.
    EXPECT_EQ(taken->image.pixel(29, 39), expected);
    EXPECT_EQ(taken->image.copy().pixel(29, 39), expected);
}

TEST_F(FrameSnapshotTest, FailureTexts)
{
    EXPECT_FALSE(snapshot(nullptr, std::nullopt));
    EXPECT_FALSE(snapshot(platform::VideoFrame::allocate(8, 8, platform::pixelformat::yuyv, 16), std::nullopt));
    // The sampler refuses both this area and the narrow one below before the crop is computed, so
    // they log the fingerprint text. The narrow one would otherwise yield a crop one pixel wide.
    EXPECT_FALSE(snapshot(frame, QRectF(2000, 0, 100, 100)));
    EXPECT_FALSE(snapshot(frame, QRectF(10.5, 10.5, 0.4, 30)));
    EXPECT_EQ(log, (QStringList{
                       "No valid video frame available for text capture.",
                       "Failed to convert frame to image for text capture.",
                       "Failed to fingerprint frame for text capture.",
                       "Failed to fingerprint frame for text capture.",
                   }));
}

TEST_F(FrameSnapshotTest, AreaOffTheFrameThatPassesTheFingerprintIsInvalid)
{
    // The real fingerprint refuses such an area first; a fingerprint that does not shows
    // the crop's own check and its text, with the area as it was stored.
    auto anyFingerprint = [](const platform::VideoFrame&, const std::optional<QRectF>&) {
        return std::optional<FrameFingerprint>(FrameFingerprint(2304, 0));
    };
    // With its negative width turned round, the area spans x 2200 to 2500, wholly right of the
    // 1920-pixel frame. The message still prints -300.0, and the purpose text passed here becomes
    // the subject of its last clause.
    auto taken = makeFrameSnapshot(frame, QRectF(2500, 10, -300, 20), QStringLiteral("automation"), anyFingerprint,
                                   logSink());
    EXPECT_FALSE(taken);
    EXPECT_EQ(log, QStringList{"Capture area (2500.0, 10.0, -300.0, 20.0) is invalid for 1920x1080 frame; "
                               "automation canceled."});
}

} // namespace
} // namespace vidmira
