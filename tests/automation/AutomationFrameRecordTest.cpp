#include "automation/AutomationFrameRecord.h"

#include "tests/support/QtPrinters.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace vidmira;

namespace {

TEST(AutomationImagePlanTest, FitsBothLimitsAndNeverEnlarges)
{
    struct Case {
        QSize image;
        std::optional<std::int64_t> maxWidth, maxHeight;
        int width, height;
        double scaleX, scaleY;
    };
    const std::vector<Case> cases = {
        {{1920, 1080}, 1280, std::nullopt, 1280, 720, 1.5, 1.5},
        {{1920, 1080}, 1280, 360, 640, 360, 3.0, 3.0},
        {{1920, 1080}, 4000, std::nullopt, 1920, 1080, 1.0, 1.0},
        {{1920, 1080}, 0, -5, 1920, 1080, 1.0, 1.0},       // only positive limits count
        {{1920, 1080}, std::nullopt, 1, 2, 1, 960.0, 1080.0}, // 1.78 rounds to 2
        {{1000, 10}, 1, std::nullopt, 1, 1, 1000.0, 10.0},    // 0.01 is raised to 1
        {{3, 3}, 2, std::nullopt, 2, 2, 1.5, 1.5},            // 2.0 exactly
        {{5, 5}, 3, std::nullopt, 3, 3, 5.0 / 3, 5.0 / 3},
    };
    for (const auto& c : cases) {
        const auto plan = automationImagePlan(c.image, c.maxWidth, c.maxHeight);
        EXPECT_EQ(QSize(plan.width, plan.height), QSize(c.width, c.height)) << c.image.width();
        EXPECT_DOUBLE_EQ(plan.coordinateScaleX, c.scaleX);
        EXPECT_DOUBLE_EQ(plan.coordinateScaleY, c.scaleY);
        EXPECT_EQ(plan.maxWidth, c.maxWidth && *c.maxWidth > 0 ? c.maxWidth : std::nullopt);
        EXPECT_EQ(plan.maxHeight, c.maxHeight && *c.maxHeight > 0 ? c.maxHeight : std::nullopt);
    }
}

CachedFrame reducedFrame()
{
    FrameSnapshot snapshot;
    snapshot.image = QImage(1920, 1080, QImage::Format_RGB32);
    snapshot.fingerprint.assign(64 * 36, 7);
    snapshot.sourceSize = {1920, 1080};
    return cachedFrame(snapshot, false, automationImagePlan(snapshot.image.size(), 1280, std::nullopt));
}

TEST(FrameIdentifierTest, DescribesTheGeometryAndChangesWithEachField)
{
    const CachedFrame frame = reducedFrame();
    EXPECT_EQ(frameDescriptor(frame), "1280x720|source=1920x1080|crop=0,0|scale=1.500000,1.500000|max=1280xnil|area=0");
    const QString id = frameID(frame);
    EXPECT_EQ(id.size(), 64);
    EXPECT_EQ(id, id.toLower());
    EXPECT_EQ(frameID(reducedFrame()), id);

    const std::vector<std::function<void(CachedFrame&)>> changes = {
        [](CachedFrame& f) { f.fingerprint[100] = 8; },
        [](CachedFrame& f) { f.width = 1279; },
        [](CachedFrame& f) { f.sourceHeight = 1200; },
        [](CachedFrame& f) { f.cropX = 1; },
        [](CachedFrame& f) { f.cropY = -1; },
        [](CachedFrame& f) { f.coordinateScaleY = 1.5000005; },
        [](CachedFrame& f) { f.maxWidth.reset(); },
        [](CachedFrame& f) { f.maxHeight = 720; },
        [](CachedFrame& f) { f.appliesCaptureArea = true; },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        CachedFrame changed = frame;
        changes[i](changed);
        EXPECT_NE(frameID(changed), id) << i;
    }
}

TEST(FrameIdentifierTest, TakesTheCropOfAnAppliedCaptureArea)
{
    FrameSnapshot snapshot;
    snapshot.image = QImage(800, 600, QImage::Format_RGB32);
    snapshot.sourceSize = {1920, 1080};
    snapshot.cropRect = QRect(100, -20, 800, 600);
    const auto frame = cachedFrame(snapshot, true, automationImagePlan(snapshot.image.size(), 400, std::nullopt));
    EXPECT_EQ(frameDescriptor(frame), "400x300|source=1920x1080|crop=100,-20|scale=2.000000,2.000000|max=400xnil|area=1");
}

TEST(AutomationFrameCacheTest, KeepsTheMostRecentlyStoredAndReadingDoesNotReorder)
{
    AutomationFrameCache cache(3);
    CachedFrame frame;
    for (const char* id : {"a", "b", "c"})
        cache.store(QString::fromLatin1(id), frame);
    ASSERT_NE(cache.find("a"), nullptr);  // reading a leaves it oldest
    cache.store("b", frame);              // storing again makes b the newest
    cache.store("d", frame);
    EXPECT_EQ(cache.find("a"), nullptr);
    EXPECT_EQ(std::vector<QString>(cache.order().begin(), cache.order().end()), std::vector<QString>({"c", "b", "d"}));
    frame.width = 9;
    cache.store("c", frame);
    EXPECT_EQ(cache.find("c")->width, 9);
    EXPECT_EQ(cache.order().size(), 3u);
}

TEST(AutomationImageEncodingTest, ReducesSmoothlyToThePlannedSize)
{
    // Alternate one-pixel black and white columns: a good filter averages them to grey,
    // dropping samples would give black or white.
    QImage stripes(8, 2, QImage::Format_RGB32);
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 2; ++y)
            stripes.setPixel(x, y, x % 2 ? 0xffffffff : 0xff000000);
    const auto plan = automationImagePlan(stripes.size(), 4, std::nullopt);
    const platform::PngEncoder encoder("Vidmira.Test.Png", 0);
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(encodedAutomationImage(stripes, plan, encoder), "PNG"));
    EXPECT_EQ(decoded.size(), QSize(4, 1));
    EXPECT_NEAR(qGray(decoded.pixel(1, 0)), 128, 20);

    ASSERT_TRUE(decoded.loadFromData(encodedAutomationImage(stripes, automationImagePlan(stripes.size(), {}, {}), encoder),
                                     "PNG"));
    EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB32), stripes);
}

TEST(AutomationImageEncodingTest, HelpsWithAboutHalfTheMachineAndAtMostFiveWorkers)
{
    const std::pair<unsigned, int> cases[] = {{0, 0}, {1, 0}, {2, 0}, {4, 1}, {8, 3}, {15, 5}, {64, 5}};
    for (auto [threads, workers] : cases)
        EXPECT_EQ(automationPngWorkers(threads), workers) << threads << " hardware threads";
}

} // namespace
