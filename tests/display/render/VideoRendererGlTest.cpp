/*
 * Drives the renderer end to end on an offscreen EGL context and checks the pixels, log lines and
 * host calls that come out. The fixture tests set sizes, settings or layers first, hand a frame
 * over, wait until the renderer is idle and compare the picture, which comes from a drawable or,
 * with a window host, from the window. The shutdown tests build the renderer by hand and block a
 * draw on purpose, in the settings or inside the host, so that shutdown is called while that draw
 * is still under way. Console and Metrics are static state shared between tests, so they are reset
 * before a test relies on exact counts.
 */
#include "tests/display/render/RenderTestBed.h"

#include "foundation/Console.h"
#include "foundation/Metrics.h"
#include "display/render/ColorConversion.h"
#include "platform/time/VirtualClock.h"
#include "platform/video/FourCharCode.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace vidmira::testing {
namespace {

// Members are destroyed in reverse order, so the bed and the renderer it owns go while the virtual
// clock is still alive. Keep bed declared last.
class VideoRendererGlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Several tests count log lines exactly, so lines left by an earlier test would make them
        // fail.
        Console::resetForTesting();
        Metrics::resetForTesting();
        // A skip in SetUp keeps the test body from running, so the bodies may use bed.renderer
        // without a check.
        if (!bed.start())
            GTEST_SKIP() << "no GL 3.3 core context: " << bed.error;
    }

    // Replaces the whole settings object, not just the arguments: useSettings(0, false) also
    // switches both overlays off again. A draw reads the settings, so call this before handing
    // over the frame it is meant for.
    void useSettings(int sharpening, bool upscaling, bool metrics = false, bool console = false)
    {
        RenderingSettings settings;
        settings.sharpeningStrength = sharpening;
        settings.metalFXEnabled = upscaling;
        settings.metricsOverlayEnabled = metrics;
        settings.consoleOverlayEnabled = console;
        bed.snapshots.set(settings);
    }

    platform::VirtualClock clock;
    platform::ScopedClock scopedClock{clock};
    RenderTestBed bed;
};

// Four different colours, so a picture that is flipped, mirrored or has red and blue swapped
// cannot pass. For 64x32 the right half starts at x = 32 and the bottom half at y = 16.
QColor quadrants(int x, int y, int w, int h)
{
    const bool right = x >= w / 2;
    const bool bottom = y >= h / 2;
    if (!bottom)
        return right ? QColor(0, 255, 0) : QColor(255, 0, 0);
    return right ? QColor(255, 255, 255) : QColor(0, 0, 255);
}

TEST_F(VideoRendererGlTest, BgraFrameComesOutUprightAndExact)
{
    // A padded stride, as drivers deliver, must not shear the picture.
    for (std::size_t padding : {std::size_t{0}, std::size_t{12}, std::size_t{6}}) {
        const auto picture =
            bed.render(bgraFrame(64, 32, [](int x, int y) { return quadrants(x, y, 64, 32); }, padding));
        ASSERT_TRUE(picture) << padding;
        ASSERT_EQ(picture->size(), QSize(64, 32));
        // The four samples lie at the centres of the quadrants, far from the seams, so filtering
        // along a seam cannot affect them.
        EXPECT_TRUE(colorNear(picture->pixelColor(16, 8), QColor(255, 0, 0))) << "top left, padding " << padding;
        EXPECT_TRUE(colorNear(picture->pixelColor(48, 8), QColor(0, 255, 0))) << "top right";
        EXPECT_TRUE(colorNear(picture->pixelColor(16, 24), QColor(0, 0, 255))) << "bottom left";
        EXPECT_TRUE(colorNear(picture->pixelColor(48, 24), QColor(255, 255, 255))) << "bottom right";
    }
    // A lower bound only: each of the three renders must publish, but one may cause more than one
    // draw.
    EXPECT_GE(bed.host.published.load(), 3);
}

TEST_F(VideoRendererGlTest, Nv12FrameGoesThroughTheYuvPass)
{
    const int w = 64;
    const int h = 32;
    // Luma has one byte per pixel, so 32 rows of 64. Chroma has half the resolution both ways,
    // with Cb and Cr interleaved: 32 pairs make rows of 64 bytes again, and there are 16 of them.
    auto frame = platform::VideoFrame::allocate(w, h, platform::pixelformat::nv12, {{64, 32}, {64, 16}});
    struct Half {
        std::uint8_t y, cb, cr;
    } halves[] = {{81, 90, 240}, {170, 166, 16}}; // about red on top, about yellow-green below
    // The comparison serves as the index: rows 0 to 15 take the first entry, rows 16 to 31 the
    // second.
    for (int row = 0; row < h; ++row)
        std::fill_n(frame->mutablePlane(0) + row * 64, w, halves[row >= h / 2].y);
    // Chroma row 8 covers luma rows 16 and 17, so splitting at h / 4 puts the chroma change
    // exactly where the luma changes.
    for (int row = 0; row < h / 2; ++row) {
        auto* chroma = frame->mutablePlane(1) + row * 64;
        for (int x = 0; x < w / 2; ++x) {
            chroma[x * 2] = halves[row >= h / 4].cb;
            chroma[x * 2 + 1] = halves[row >= h / 4].cr;
        }
    }
    const auto picture = bed.render(frame);
    ASSERT_TRUE(picture);
    // Rows 4 and 28 are well away from the change at row 16, where interpolated chroma would mix
    // the two colours.
    for (int half = 0; half < 2; ++half) {
        const auto& s = halves[half];
        // The expected colour comes from the CPU conversion, fed with the codes divided by 255, as
        // a normalised 8-bit texture delivers them. Shader and CPU function must therefore agree;
        // changing one alone fails here.
        const Rgb rgb = bt709LimitedToRgb(s.y / 255.0f, s.cb / 255.0f, s.cr / 255.0f);
        const QColor expected(qRound(rgb[0] * 255), qRound(rgb[1] * 255), qRound(rgb[2] * 255));
        EXPECT_TRUE(colorNear(picture->pixelColor(32, half == 0 ? 4 : 28), expected)) << "half " << half;
    }
    const auto lines = Console::recentLogLines(15).join(u'\n');
    EXPECT_TRUE(lines.contains(QStringLiteral("✅ Created YUV textures - Y: 64x32, UV: 32x16")));
    // The format's lines come once per change of format or size, not with every frame.
    bed.render(frame);
    // The second render uses the same format and size, so the count must still be one after it.
    EXPECT_EQ(Console::recentLogLines(15).join(u'\n').count(QStringLiteral("Created YUV textures")), 1);
}

TEST_F(VideoRendererGlTest, NeutralChromaComesOutGreyAtEveryLuma)
{
    // Code 128 is the neutral chroma of 8-bit Y'CbCr: any other centre tints every grey.
    const int w = 64;
    const int h = 32;
    auto frame = platform::VideoFrame::allocate(w, h, platform::pixelformat::nv12, {{64, 32}, {64, 16}});
    // A ramp over the whole limited range: x = 0 gives 16, x = 1 gives 16 + 219 / 63 = 19 in
    // integers, and x = 63 gives 235.
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x)
            frame->mutablePlane(0)[row * 64 + x] = static_cast<std::uint8_t>(16 + x * 219 / (w - 1));
    std::fill_n(frame->mutablePlane(1), 64 * 16, std::uint8_t{128});
    const auto picture = bed.render(frame);
    ASSERT_TRUE(picture);
    // The channels are compared for equality, without a tolerance, because a tint of a single step
    // is what this test is there to find.
    for (int x = 0; x < w; ++x) {
        const QColor shown = picture->pixelColor(x, 16);
        EXPECT_TRUE(shown.red() == shown.green() && shown.green() == shown.blue())
            << "luma " << 16 + x * 219 / (w - 1) << ": (" << shown.red() << ", " << shown.green() << ", "
            << shown.blue() << ")";
    }
    // The CPU conversion must keep the same centre. 128 / 255 is about 0.502, so a conversion
    // centred on 0.5 would leave a small chroma remainder and the channels would differ.
    const Rgb reference = bt709LimitedToRgb(100 / 255.0f, 128 / 255.0f, 128 / 255.0f);
    EXPECT_FLOAT_EQ(reference[0], reference[1]);
    EXPECT_FLOAT_EQ(reference[1], reference[2]);
}

// The scale is the smaller of 160 / 40 = 4 and 90 / 30 = 3. The picture becomes 120x90, and the 40
// columns left over split into 20 on each side.
TEST_F(VideoRendererGlTest, FourThreeFrameInSixteenNineHasEqualBlackBars)
{
    bed.host.resize(QSize(160, 90));
    const auto picture = bed.render(bgraFrame(40, 30, [](int, int) { return QColor(255, 255, 255); }));
    ASSERT_TRUE(picture);
    // Counts dark columns inwards from the left on the middle row, with 128 as the line between
    // black and white. The bound ends the loop if the whole row is dark.
    int left = 0;
    while (left < 160 && picture->pixelColor(left, 45).red() < 128)
        ++left;
    int right = 0;
    while (right < 160 && picture->pixelColor(159 - right, 45).red() < 128)
        ++right;
    EXPECT_EQ(left, 20);
    EXPECT_EQ(right, 20);
    // White in the first and last row shows that the picture fills the full height, with no bars
    // above or below.
    EXPECT_TRUE(colorNear(picture->pixelColor(80, 0), QColor(255, 255, 255)));
    EXPECT_TRUE(colorNear(picture->pixelColor(80, 89), QColor(255, 255, 255)));
}

// Cells of 3x2 pixels alternate red between 200 and 40, which gives sharpening edges to work on.
// Green steps by 7 per column, wrapping from 252 at x = 36 to 3 at x = 37, and blue by 11 per row,
// so a shift of one pixel exceeds a tolerance of one step.
QColor checker(int x, int y)
{
    const int v = ((x / 3 + y / 2) % 2) ? 200 : 40;
    return QColor(v, (x * 7) % 256, (y * 11) % 256);
}

TEST_F(VideoRendererGlTest, SharpeningZeroIsTheIdentity)
{
    // The drawable has the frame's size, so no scaling takes place and each output pixel can be
    // compared with its own source pixel.
    bed.host.resize(QSize(48, 24));
    const auto frame = bgraFrame(48, 24, checker);
    useSettings(0, false);
    const auto plain = bed.render(frame);
    ASSERT_TRUE(plain);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 48; ++x)
            ASSERT_TRUE(colorNear(plain->pixelColor(x, y), checker(x, y), 1)) << x << ',' << y;

    // Same frame and same size as before, so only the sharpening level can account for a
    // difference.
    useSettings(2, false);
    const auto sharpened = bed.render(frame);
    ASSERT_TRUE(sharpened);
    EXPECT_NE(*sharpened, *plain) << "a sharpening level changes a detailed picture";
    useSettings(9, false); // clamped to high, never an error
    EXPECT_TRUE(bed.render(frame));
}

TEST_F(VideoRendererGlTest, UpscalerKeepsFlatColourAndMonotoneEdges)
{
    // 32x18 to 128x72 is a factor of four both ways at the same aspect ratio, so the picture has
    // no bars that would disturb the checks.
    bed.host.resize(QSize(128, 72));
    useSettings(0, true);
    const QColor flat(37, 140, 201);
    const auto flatPicture = bed.render(bgraFrame(32, 18, [&](int, int) { return flat; }));
    ASSERT_TRUE(flatPicture);
    for (int y = 0; y < 72; y += 5)
        for (int x = 0; x < 128; x += 5)
            ASSERT_TRUE(colorNear(flatPicture->pixelColor(x, y), flat, 1)) << x << ',' << y;

    // The step at source column 16 lands around output column 64, with flat black to its left and
    // flat white to its right.
    const auto edge = bed.render(bgraFrame(32, 18, [](int x, int) { return x < 16 ? QColor(0, 0, 0) : QColor(255, 255, 255); }));
    ASSERT_TRUE(edge);
    for (int y = 0; y < 72; ++y) {
        // Starts afresh for each row. Values may only rise from left to right: an upscaler that
        // overshoots would dip below black level before the step or fall back after a peak behind
        // it, and either breaks the order.
        int previous = 0;
        for (int x = 0; x < 128; ++x) {
            const int value = edge->pixelColor(x, y).red();
            ASSERT_GE(value, previous) << "ringing at " << x << ',' << y;
            previous = value;
        }
    }
    // Far from the step the ends must be exactly black and white. Without this a washed-out ramp,
    // which is monotone too, would pass.
    EXPECT_EQ(edge->pixelColor(10, 36).red(), 0);
    EXPECT_EQ(edge->pixelColor(120, 36).red(), 255);

    useSettings(2, true); // upscaled, then sharpened: still a picture
    EXPECT_TRUE(bed.render(bgraFrame(32, 18, [&](int, int) { return flat; })));
}

TEST_F(VideoRendererGlTest, DisplayP3FrameIsConvertedToSrgb)
{
    VideoColorMetadata p3;
    p3.outputSpace = VideoColorMetadata::OutputSpace::displayP3;
    // Pure Display P3 green lies outside sRGB, so the first colour covers the limiting of values
    // to the range as well as the matrix.
    const QColor colours[] = {QColor(0, 255, 0), QColor(128, 200, 64), QColor(230, 40, 90)};
    for (const auto& colour : colours) {
        const auto picture = bed.render(bgraFrame(64, 32, [&](int, int) { return colour; }), p3);
        ASSERT_TRUE(picture);
        // As in the NV12 test, the CPU function gives the expected value, which ties the shader to
        // it.
        const Rgb srgb = displayP3ToSrgb({colour.redF(), colour.greenF(), colour.blueF()});
        const QColor expected(qRound(srgb[0] * 255), qRound(srgb[1] * 255), qRound(srgb[2] * 255));
        EXPECT_TRUE(colorNear(picture->pixelColor(32, 16), expected)) << colour.name().toStdString();
    }
    // The conversion would take this colour's red from 128 to about 103, so applying it by mistake
    // to a frame without metadata would show clearly.
    const QColor mid(128, 200, 64);
    const auto srgbFrame = bed.render(bgraFrame(64, 32, [&](int, int) { return mid; }));
    EXPECT_TRUE(colorNear(srgbFrame->pixelColor(32, 16), mid)) << "an sRGB frame is left as it is";
}

// Straight alpha over an opaque background.
QColor over(QColor top, QColor below)
{
    // The alpha is between 0 and 1. With black at alpha 128 over white, each channel becomes 0 +
    // 255 * (1 - 128 / 255) = 127.
    const double a = top.alphaF();
    auto mix = [a](int t, int b) { return static_cast<int>(std::lround(t * a + b * (1 - a))); };
    // The constructor with three values makes an opaque colour, so the result can serve as the
    // background of the next layer.
    return QColor(mix(top.red(), below.red()), mix(top.green(), below.green()), mix(top.blue(), below.blue()));
}

TEST_F(VideoRendererGlTest, OverlaysSitInTheirCornersWithTheLogOnTop)
{
    // The log line and the metrics entry must exist before the first draw, which is the one
    // compared.
    Console::log("a log line long enough to reach over the metrics table");
    Metrics::set(QStringLiteral("🟦"), QStringLiteral("Probe"), QStringLiteral("one"), false);
    useSettings(0, false, true, true);
    bed.host.resize(QSize(400, 60));
    const auto frame = bgraFrame(400, 60, [](int, int) { return QColor(255, 255, 255); });
    // The first draw makes the overlays from the table and the log as they are then.
    const auto picture = bed.render(frame);
    ASSERT_TRUE(picture);
    // This format holds straight alpha, which over() expects. The images are made after the draw,
    // so the comparison holds only while nothing changes the table or the log in between.
    const auto metricsImage = Metrics::makeImage()->convertToFormat(QImage::Format_RGBA8888);
    const auto consoleImage = Console::makeImage()->convertToFormat(QImage::Format_RGBA8888);
    // One image hangs from the top and the other stands on the bottom, both from x = 0, so they
    // share rows only if their heights exceed 60 together: 40 and 35 would share 15. Without that
    // the order of the layers would go untested.
    ASSERT_GT(metricsImage.height() + consoleImage.height(), 60) << "the fixture needs the two to overlap";

    int checked = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 400; ++x) {
            // A table 40 high starts at y = 20, which gives row 0. A table 75 high gives row 15 at
            // y = 0: its top is cut off, not its bottom.
            const int metricsRow = y - (60 - metricsImage.height()); // bottom-left corner
            const bool inMetrics = x < metricsImage.width() && metricsRow >= 0;
            const bool inConsole = x < consoleImage.width() && y < consoleImage.height(); // top-left
            QColor expected(255, 255, 255);
            if (inMetrics)
                expected = over(metricsImage.pixelColor(x, metricsRow), expected);
            // Blended after the metrics, so the log lies on top where both cover a pixel. Swapping
            // the two steps would expect the opposite order.
            if (inConsole)
                expected = over(consoleImage.pixelColor(x, y), expected);
            ASSERT_TRUE(colorNear(picture->pixelColor(x, y), expected, 3))
                << x << ',' << y << (inMetrics ? " metrics" : "") << (inConsole ? " log" : "");
            ++checked;
        }
    }
    EXPECT_EQ(checked, 400 * 60);
}

TEST_F(VideoRendererGlTest, FrameThatDoesNotFitItsSizeIsNeverUploaded)
{
    // 64 BGRA pixels need 256 bytes per row, but the plane has only 100, so an upload would read
    // past its end.
    auto frame = platform::VideoFrame::allocate(64, 32, platform::pixelformat::bgra, {{100, 32}});
    const int before = bed.host.published.load();
    bed.render(frame);
    bed.render(frame);
    EXPECT_EQ(bed.host.published.load(), before) << "nothing is drawn";
    // The frame is handed over twice, and the second refusal must not fill the log.
    EXPECT_EQ(Console::recentLogLines(15).join(u'\n').count(QStringLiteral("Frame not drawn")), 1) << "logged once";
}

TEST_F(VideoRendererGlTest, NothingIsDrawnAfterShutdown)
{
    // This first picture gives the renderer a frame to hold, so that the redraw request below
    // would have something to draw if shutdown had not ended drawing.
    ASSERT_TRUE(bed.render(bgraFrame(64, 32, [](int, int) { return QColor(9, 9, 9); })));
    bed.renderer->shutdown();
    const int before = bed.host.published.load();
    bed.renderer->display(bgraFrame(64, 32, [](int, int) { return QColor(9, 9, 9); }), std::nullopt);
    bed.renderer->redrawCurrentFrame();
    bed.renderer->waitUntilIdle();
    EXPECT_EQ(bed.host.published.load(), before);
}

TEST_F(VideoRendererGlTest, NothingIsDrawnUntilTheWindowHasTakenThePictureThenTheNewestIs)
{
    // From here each published picture makes canTakePicture() false until takePicture() is called.
    bed.host.holdsPictures = true;
    // The red level identifies the frame, so the final picture tells which one was drawn.
    const auto shade = [](int level) { return bgraFrame(64, 32, [level](int, int) { return QColor(level, 0, 0); }); };
    ASSERT_TRUE(bed.render(shade(10)));
    ASSERT_EQ(bed.host.published.load(), 1);
    // Nine frames and nine redraw requests arrive while the window is full. None may be drawn, and
    // they must not queue up either.
    for (int level = 20; level <= 100; level += 10) {
        bed.renderer->display(shade(level), std::nullopt);
        bed.renderer->redrawCurrentFrame();
    }
    bed.renderer->waitUntilIdle();
    EXPECT_EQ(bed.host.published.load(), 1) << "the window still shows the first picture";
    // Clears the waiting flag and then calls the handler the renderer installed. That call alone
    // starts the held-back draw.
    bed.host.takePicture();
    bed.renderer->waitUntilIdle();
    EXPECT_EQ(bed.host.published.load(), 2) << "one draw, of the newest frame";
    const auto picture = bed.renderer->readPresentedPicture();
    ASSERT_TRUE(picture);
    EXPECT_TRUE(colorNear(picture->pixelColor(32, 16), QColor(100, 0, 0)));
    // The held-back request must have been used up by the draw above, otherwise this call would
    // draw the same frame again.
    bed.host.takePicture();
    bed.renderer->waitUntilIdle();
    EXPECT_EQ(bed.host.published.load(), 2) << "nothing new, nothing drawn";
}

TEST_F(VideoRendererGlTest, TheMetricsOverlayIsDrawnAnewAFewTimesASecond)
{
    useSettings(0, false, true, false);
    bed.host.resize(QSize(800, 400));
    // The same frame serves all three renders, so a difference between the pictures can only come
    // from the overlay.
    const auto frame = bgraFrame(800, 400, [](int, int) { return QColor(255, 255, 255); });
    Metrics::set(QStringLiteral("🟦"), QStringLiteral("Probe"), QStringLiteral("one"), false);
    const auto first = bed.render(frame);
    ASSERT_TRUE(first);
    // If the table were taller than the drawable, the changed row could be cut off and the last
    // comparison would prove nothing.
    ASSERT_LE(Metrics::makeImage()->height(), 400) << "the fixture shows the whole table";
    Metrics::set(QStringLiteral("🟦"), QStringLiteral("Probe"), QStringLiteral("a much longer value than before"),
                 false);
    // The clock moves only when told to, so the test does not depend on the machine's speed. The
    // two steps add up to 0.3 s after the first draw, past the quarter second, while the first
    // alone stays below it.
    clock.advance(0.1);
    const auto soon = bed.render(frame);
    ASSERT_TRUE(soon);
    EXPECT_EQ(*soon, *first) << "a tenth of a second later the table's text is kept";
    clock.advance(0.2);
    const auto later = bed.render(frame);
    ASSERT_TRUE(later);
    EXPECT_NE(*later, *first) << "a quarter of a second on it shows the change";
}

TEST_F(VideoRendererGlTest, MetricsEntriesOfADraw)
{
    // 59.94 is shown with one decimal, hence the 59.9 expected below.
    bed.renderer->setDisplayRefreshRate(59.94);
    bed.render(bgraFrame(8, 8, [](int, int) { return QColor(1, 2, 3); }));
    const auto lines = Metrics::formattedMetrics().join(u'\n');
    EXPECT_TRUE(lines.contains(QStringLiteral("59.9 Hz")));
    EXPECT_TRUE(lines.contains(QStringLiteral("GPU Device")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Dropped Frames")));
    EXPECT_FALSE(bed.renderer->deviceName().isEmpty());
}

} // namespace
} // namespace vidmira::testing

namespace vidmira::testing {
namespace {

// A settings source whose read blocks until the test lets it go: a draw that hangs.
struct BlockingSnapshots final : RenderSnapshotSource {
    double sourceFPSSnapshot() const override { return 60; }
    // Runs inside a draw. Waiting gives up the lock, so release() can take it meanwhile. Once
    // released, later reads return at once with default settings.
    RenderingSettings renderingSettingsSnapshot() const override
    {
        std::unique_lock guard(lock);
        entered = true;
        changed.notify_all();
        // Bounded, so that a test that forgets to let go cannot hang the suite.
        changed.wait_for(guard, std::chrono::seconds(10), [this] { return released; });
        return {};
    }
    // The flag is tested before waiting, so a draw that got there first is not missed. After ten
    // seconds this returns even if no draw has entered.
    void waitUntilEntered()
    {
        std::unique_lock guard(lock);
        changed.wait_for(guard, std::chrono::seconds(10), [this] { return entered; });
    }
    void release()
    {
        std::lock_guard guard(lock);
        released = true;
        changed.notify_all();
    }
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    mutable bool entered = false;
    bool released = false;
};

TEST(VideoRendererShutdownTest, ADrawThatDoesNotReturnDelaysTerminationOnlyUpToTheTimeout)
{
    Console::resetForTesting();
    // Static: the abandoned draw may still read them after the test has ended.
    static BlockingSnapshots snapshots;
    // A draw that shutdown gave up on may use the host as well as the settings, so it too must
    // outlive the test body.
    static FakeHost host;
    std::string error;
    auto context = EglTestContext::create(&error);
    if (!context)
        GTEST_SKIP() << error;
    // The timeout of 0.05 s is far below the ten seconds the draw may block, so shutdown runs out
    // of time while the draw is still stuck.
    auto renderer = VideoRenderer::create(std::make_unique<EglRenderContext>(std::move(context)), snapshots, host,
                                          {.shutdownTimeoutSeconds = 0.05});
    ASSERT_TRUE(renderer);
    renderer->display(bgraFrame(8, 8, [](int, int) { return QColor(1, 1, 1); }), std::nullopt);
    // Without this, shutdown could come before the draw has begun and find nothing to wait for.
    snapshots.waitUntilEntered();
    renderer->shutdown();
    EXPECT_EQ(Console::recentLogLines(15).join(u'\n').count(QStringLiteral("gave up waiting for a draw")), 1);
    renderer.reset(); // termination goes on
    // Released only after the renderer is gone, so its destructor runs with the draw still
    // blocked; one that waited for the draw would sit there until the ten second bound.
    snapshots.release();
}

TEST(VideoRendererShutdownTest, EveryCallAfterATimedOutShutdownDoesNothing)
{
    Console::resetForTesting();
    // Static: the abandoned draw may still read them after the test has ended.
    static BlockingSnapshots snapshots;
    static FakeHost host;
    std::string error;
    auto context = EglTestContext::create(&error);
    if (!context)
        GTEST_SKIP() << error;
    auto renderer = VideoRenderer::create(std::make_unique<EglRenderContext>(std::move(context)), snapshots, host,
                                          {.shutdownTimeoutSeconds = 0.05});
    ASSERT_TRUE(renderer);
    const auto frame = bgraFrame(8, 8, [](int, int) { return QColor(1, 1, 1); });
    renderer->display(frame, std::nullopt);
    snapshots.waitUntilEntered();
    renderer->shutdown();
    // Capture runs on while termination proceeds: frames and calls keep coming.
    for (int i = 0; i < 3; ++i) {
        // The draw stays blocked throughout the loop, so a call that waited for it would hold up
        // the test. The rounds also cover calls that follow a repeated shutdown().
        renderer->display(frame, std::nullopt);
        renderer->redrawCurrentFrame();
        renderer->setDisplayRefreshRate(50);
        renderer->pauseRendering();
        renderer->resumeRendering();
        EXPECT_FALSE(renderer->effectCompileError(QStringLiteral("builtin.scanlines")));
        EXPECT_FALSE(renderer->readPresentedPicture());
        renderer->waitUntilIdle();
        renderer->shutdown();
    }
    // The only draw that began is still stuck in the settings, so nothing can have been published.
    EXPECT_EQ(renderer->drawables().publishedCount(), 0u);
    // Three more shutdowns have run since the first, and none of them may log again.
    EXPECT_EQ(Console::recentLogLines(15).join(u'\n').count(QStringLiteral("gave up waiting for a draw")), 1);
    renderer.reset();
    snapshots.release();
}

} // namespace
} // namespace vidmira::testing

namespace vidmira::testing {
namespace {

// A premultiplied picture of one colour.
QImage layerPicture(QSize size, QColor premultiplied)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // Filling with a raw value stores the channels as given. Passing the QColor itself would have
    // them multiplied by alpha a second time.
    image.fill(premultiplied.rgba());
    return image;
}

TEST_F(VideoRendererGlTest, OverlayLayersLieOverThePicturePremultipliedWhereTheyAre)
{
    bed.host.resize(QSize(64, 32));
    // Placed at (36, 20), this covers columns 36 to 59 and rows 20 to 27. Only columns 36 to 43
    // are painted, so the sample at x = 50 falls in the clear part.
    QImage marks(QSize(24, 8), QImage::Format_ARGB32_Premultiplied);
    marks.fill(Qt::transparent);
    // Half-transparent white, premultiplied, on the left; nothing on the right.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            marks.setPixel(x, y, qRgba(128, 128, 128, 128));
    bed.renderer->setOverlayLayers({{layerPicture(QSize(8, 8), QColor(0, 255, 0)), QPoint(4, 4)},
                                    {marks, QPoint(36, 20)}});
    const auto picture = bed.render(bgraFrame(64, 32, [](int, int) { return QColor(255, 0, 0); }));
    ASSERT_TRUE(picture);
    EXPECT_TRUE(colorNear(picture->pixelColor(7, 7), QColor(0, 255, 0))) << "the opaque layer";
    // The green layer covers columns 4 to 11, so x = 3 and x = 12 are the first pixels outside it
    // and reveal a shift by one.
    EXPECT_TRUE(colorNear(picture->pixelColor(3, 7), QColor(255, 0, 0))) << "left of it";
    EXPECT_TRUE(colorNear(picture->pixelColor(12, 7), QColor(255, 0, 0))) << "right of it";
    // Premultiplied blending adds the layer as it is: green is 128 + 0 and red 128 + 255 * 127 /
    // 255 = 255. Multiplying by alpha again would give a green of about 64.
    EXPECT_TRUE(colorNear(picture->pixelColor(38, 22), QColor(255, 128, 128))) << "white at half over red";
    EXPECT_TRUE(colorNear(picture->pixelColor(50, 22), QColor(255, 0, 0))) << "the clear part of a layer";
    EXPECT_TRUE(colorNear(picture->pixelColor(38, 18), QColor(255, 0, 0))) << "above it";
}

// The renderer on a host with a window of its own.
class WindowRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Console::resetForTesting();
        Metrics::resetForTesting();
        auto context = EglTestContext::create(&error);
        if (!context)
            GTEST_SKIP() << "no GL 3.3 core context: " << error;
        renderer = VideoRenderer::create(std::make_unique<EglRenderContext>(std::move(context)), snapshots, host);
        ASSERT_TRUE(renderer);
    }
    // Ends the renderer while the host and the snapshots it refers to still exist. After a skipped
    // SetUp the pointer is null and this does nothing.
    void TearDown() override { renderer.reset(); }

    // If the renderer draws nothing, this returns the picture shown before, so a test that needs a
    // new draw must check the window's count too.
    std::optional<QImage> shown(const platform::FramePtr& frame)
    {
        renderer->display(frame, std::nullopt);
        renderer->waitUntilIdle();
        return host.window.shownPicture();
    }

    platform::VirtualClock clock;
    platform::ScopedClock scopedClock{clock};
    std::string error;
    FakeSnapshots snapshots;
    FakeWindowHost host;
    std::unique_ptr<VideoRenderer> renderer;
};

TEST_F(WindowRendererTest, EachPictureIsShownUprightInTheWindowAndNoDrawableIsPublished)
{
    const auto picture = shown(bgraFrame(64, 32, [](int x, int y) { return quadrants(x, y, 64, 32); }));
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->size(), QSize(64, 32));
    EXPECT_TRUE(colorNear(picture->pixelColor(16, 8), QColor(255, 0, 0))) << "top left";
    EXPECT_TRUE(colorNear(picture->pixelColor(48, 8), QColor(0, 255, 0))) << "top right";
    EXPECT_TRUE(colorNear(picture->pixelColor(16, 24), QColor(0, 0, 255))) << "bottom left";
    EXPECT_TRUE(colorNear(picture->pixelColor(48, 24), QColor(255, 255, 255))) << "bottom right";
    EXPECT_EQ(host.window.shown.load(), 1);
    // The host is still told of the picture, but the count of published drawables stays at zero
    // because the picture went straight into the window's framebuffer.
    EXPECT_EQ(host.published.load(), 1);
    EXPECT_EQ(renderer->drawables().publishedCount(), 0u);
}

TEST_F(WindowRendererTest, ItsOverlaysShowOverBlackBeforeTheFirstFrameAndAgainWhenTheyChange)
{
    const QImage green = layerPicture(QSize(8, 8), QColor(0, 255, 0));
    // No frame has been handed over yet: setting layers must start a draw by itself.
    renderer->setOverlayLayers({{green, QPoint(0, 0)}});
    renderer->waitUntilIdle();
    auto picture = host.window.shownPicture();
    ASSERT_TRUE(picture) << "the window's controls show without a picture";
    EXPECT_TRUE(colorNear(picture->pixelColor(4, 4), QColor(0, 255, 0)));
    EXPECT_TRUE(colorNear(picture->pixelColor(30, 20), QColor(0, 0, 0)));

    picture = shown(bgraFrame(64, 32, [](int, int) { return QColor(0, 0, 255); }));
    ASSERT_TRUE(picture);
    EXPECT_TRUE(colorNear(picture->pixelColor(4, 4), QColor(0, 255, 0)));
    EXPECT_TRUE(colorNear(picture->pixelColor(30, 20), QColor(0, 0, 255)));

    // No new frame: the moved overlay is shown over the held one all the same.
    const int before = host.window.shown.load();
    // The renderer has to compose the held blue frame again. Painting the layer onto the picture
    // already shown would leave the old square at (4, 4).
    renderer->setOverlayLayers({{green, QPoint(40, 16)}});
    renderer->waitUntilIdle();
    picture = host.window.shownPicture();
    ASSERT_TRUE(picture);
    EXPECT_EQ(host.window.shown.load(), before + 1);
    EXPECT_TRUE(colorNear(picture->pixelColor(4, 4), QColor(0, 0, 255))) << "where it was";
    EXPECT_TRUE(colorNear(picture->pixelColor(44, 20), QColor(0, 255, 0))) << "where it is";
}

TEST_F(WindowRendererTest, AWindowThatCannotShowAPictureGetsTheNewestOnceExposed)
{
    host.window.canShow = false;
    for (int level = 20; level <= 100; level += 40)
        renderer->display(bgraFrame(64, 32, [level](int, int) { return QColor(level, 0, 0); }), std::nullopt);
    // Changed layers are a second reason to draw, and must be held back like the frames.
    renderer->setOverlayLayers({});
    renderer->waitUntilIdle();
    EXPECT_EQ(host.window.shown.load(), 0) << "nothing is drawn for a window off screen";
    // Makes the window able to show and then calls the renderer's handler, which brings the last
    // of the three frames, level 100.
    host.expose();
    renderer->waitUntilIdle();
    EXPECT_EQ(host.window.shown.load(), 1) << "one draw, of the newest frame";
    const auto picture = host.window.shownPicture();
    ASSERT_TRUE(picture);
    EXPECT_TRUE(colorNear(picture->pixelColor(32, 16), QColor(100, 0, 0)));
    // Exposed again with nothing new: what it showed is lost, so it is shown again.
    host.expose();
    renderer->waitUntilIdle();
    // This differs from a host that takes drawables, where the handler draws nothing if there is
    // nothing new.
    EXPECT_EQ(host.window.shown.load(), 2);
}

// A host that counts the calls into it that start once the renderer's shutdown has
// returned, and can keep the draw inside one of its own calls until the test lets go.
struct WatchedHost final : RenderHost {
    // The host call in which the draw is held. With none the host never blocks, and the settings
    // source has to do it.
    enum class Hold { none, pictureCheck, drawableSize };
    explicit WatchedHost(Hold hold)
        : hold(hold)
    {
    }
    QSize drawableSize() const override
    {
        // Noted before the call may block, so a call that began before shutdown returned does not
        // count as late however long it is held.
        note();
        keep(Hold::drawableSize);
        return {8, 8};
    }
    void drawablePublished() override { note(); }
    bool canTakePicture() const override
    {
        note();
        // Held, then telling the draw the window has no room: it looks once more.
        return !keep(Hold::pictureCheck);
    }
    void note() const
    {
        if (shutDown.load())
            ++lateCalls;
    }
    // Holds only the first call at the chosen place and returns true for that one. The place is
    // compared first, so calls elsewhere do not use up the flag; later calls at the place pass
    // straight through.
    bool keep(Hold at) const
    {
        if (at != hold || kept.exchange(true))
            return false;
        std::unique_lock guard(lock);
        entered = true;
        changed.notify_all();
        changed.wait_for(guard, std::chrono::seconds(10), [this] { return released; });
        return true;
    }
    void waitUntilEntered() const
    {
        std::unique_lock guard(lock);
        changed.wait_for(guard, std::chrono::seconds(10), [this] { return entered; });
    }
    void release()
    {
        std::lock_guard guard(lock);
        released = true;
        changed.notify_all();
    }

    const Hold hold;
    // Atomic, like the two below, because the draw and the test use them from different threads
    // without taking the lock.
    mutable std::atomic<bool> kept{false};
    std::atomic<bool> shutDown{false};
    mutable std::atomic<int> lateCalls{0};
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    mutable bool entered = false;
    bool released = false;
};

TEST(VideoRendererShutdownTest, OnceShutdownGaveUpNoCallIntoTheHostStarts)
{
    struct Case {
        const char* stuck;
        WatchedHost::Hold hold;
        // What hostStillInUse() must say after shutdown gave up: true if the draw is inside a host
        // call at that moment, so the host may not be destroyed yet.
        bool hostStillInUse;
    };
    const Case cases[] = {
        {"in the settings, before the host is looked at", WatchedHost::Hold::none, false},
        {"in the host's look whether the window has room", WatchedHost::Hold::pictureCheck, true},
        {"in the host's drawable size", WatchedHost::Hold::drawableSize, true},
    };
    for (const Case& c : cases) {
        Console::resetForTesting();
        // Static: an abandoned draw may still read them after the test.
        static std::deque<BlockingSnapshots> blockings;
        static std::deque<FakeSnapshots> plains;
        // Adding at the end of a deque does not move the elements already there, so a draw left
        // over from an earlier case keeps valid references.
        static std::deque<WatchedHost> hosts;
        auto* blocking = &blockings.emplace_back();
        auto* plain = &plains.emplace_back();
        auto* host = &hosts.emplace_back(c.hold);
        // Only the first case blocks in the settings. The casts give both branches the common base
        // type the conditional needs.
        RenderSnapshotSource& snapshots = c.hold == WatchedHost::Hold::none
            ? static_cast<RenderSnapshotSource&>(*blocking)
            : static_cast<RenderSnapshotSource&>(*plain);
        std::string error;
        auto context = EglTestContext::create(&error);
        if (!context)
            GTEST_SKIP() << error;
        auto renderer = VideoRenderer::create(std::make_unique<EglRenderContext>(std::move(context)), snapshots, *host,
                                              {.shutdownTimeoutSeconds = 0.05});
        ASSERT_TRUE(renderer);
        renderer->display(bgraFrame(8, 8, [](int, int) { return QColor(1, 1, 1); }), std::nullopt);
        if (c.hold == WatchedHost::Hold::none)
            blocking->waitUntilEntered();
        else
            host->waitUntilEntered();
        renderer->shutdown();
        // Set only after shutdown() has returned, so host calls made while it was still waiting
        // are not counted.
        host->shutDown = true;
        EXPECT_EQ(renderer->hostStillInUse(), c.hostStillInUse) << c.stuck;
        // The draw goes on where it was stuck.
        blocking->release();
        // Both are released in each case; for the one that holds nothing this has no effect.
        host->release();
        renderer->waitUntilIdle();
        renderer->waitUntilIdle();
        EXPECT_EQ(host->lateCalls.load(), 0) << c.stuck;
        renderer.reset();
    }
}

} // namespace
} // namespace vidmira::testing
