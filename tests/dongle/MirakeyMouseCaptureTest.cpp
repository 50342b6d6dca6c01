#include "foundation/Console.h"
#include "dongle/MirakeyMouseCapture.h"
#include "tests/fakes/FakeRawMotionSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace vidmira::testing {
namespace {

using Step = std::pair<int, int>;

class MirakeyMouseCaptureTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeRawMotionSource::Record> source = std::make_shared<FakeRawMotionSource::Record>();
    MirakeyMouseCapture capture{std::make_unique<FakeRawMotionSource>(source)};
    std::vector<Step> steps;

    void SetUp() override { Console::resetForTesting(); }

    void startRecording()
    {
        capture.start([this](int dx, int dy) { steps.emplace_back(dx, dy); });
    }

    // Motion as the source delivers it: dy upward.
    void move(double dx, double dy) { source->handler(dx, dy); }
};

TEST_F(MirakeyMouseCaptureTest, FractionsAddUpAndRoundHalvesAwayFromZero)
{
    const struct {
        std::vector<std::pair<double, double>> deltas;
        std::vector<Step> steps;
        Step drained;
    } cases[] = {
        {{{0.3, 0}, {0.3, 0}}, {{1, 0}}, {0, 0}},   // 0.6 rounds to 1 and leaves -0.4
        {{{2.5, 0}}, {{3, 0}}, {-1, 0}},            // leaves -0.5, which drains as -1
        {{{-2.5, 0}}, {{-3, 0}}, {1, 0}},           // and the mirror image
        {{{0, 1.0}}, {{0, -1}}, {0, 0}},            // upward raw motion is a negative report y
        {{{0, -1.0}}, {{0, 1}}, {0, 0}},            // downward a positive one
        {{{0.2, 0.2}, {0.2, -0.2}}, {}, {0, 0}},    // no (0, 0) step is handed out
    };
    for (const auto& c : cases) {
        steps.clear();
        startRecording();
        for (const auto& [dx, dy] : c.deltas)
            move(dx, dy);
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(capture.takeAccumulatedDelta(), c.drained);
        capture.stop();
    }
}

TEST_F(MirakeyMouseCaptureTest, ADrainLeavesTheRemainderBehind)
{
    startRecording();
    move(2.5, 0);
    EXPECT_EQ(capture.takeAccumulatedDelta(), Step(-1, 0));
    move(0.1, 0); // +0.5 left by the drain, now 0.6
    EXPECT_EQ(steps, (std::vector<Step>{{3, 0}, {1, 0}}));
}

TEST_F(MirakeyMouseCaptureTest, StartAndStopFollowTheSource)
{
    capture.stop(); // not running: nothing to do
    EXPECT_EQ(source->stops, 0);

    startRecording();
    capture.start([](int, int) { ADD_FAILURE() << "a second start keeps the first callback"; });
    EXPECT_EQ(source->starts, 1);
    EXPECT_TRUE(capture.isRunning());
    move(1, 0);

    capture.stop();
    EXPECT_FALSE(source->running);
    EXPECT_FALSE(capture.isRunning());
    move(5, 0); // an event that slipped in after stop
    EXPECT_EQ(steps, (std::vector<Step>{{1, 0}}));

    startRecording(); // remainders do not survive a stop
    move(0.4, 0);
    move(0.4, 0);
    EXPECT_EQ(steps, (std::vector<Step>{{1, 0}, {1, 0}}));
    EXPECT_EQ(source->starts, 2);
}

TEST_F(MirakeyMouseCaptureTest, NonFiniteDeltasAreIgnoredAndHugeOnesClamped)
{
    startRecording();
    constexpr double inf = std::numeric_limits<double>::infinity();
    move(std::nan(""), 1);
    move(inf, 0);
    move(0, -inf);
    EXPECT_TRUE(steps.empty());
    move(0.4, 0); // the sums are still clean
    move(0.2, 0);
    EXPECT_EQ(steps, (std::vector<Step>{{1, 0}}));

    steps.clear();
    move(1e12, -1e12);
    move(-40000, 40000);
    EXPECT_EQ(steps, (std::vector<Step>{{32767, 32767}, {-32767, -32767}}));
    EXPECT_EQ(capture.takeAccumulatedDelta(), Step(0, 0));
}

TEST_F(MirakeyMouseCaptureTest, NoRawMotionIsLoggedAndStopStillWorks)
{
    source->available = false;
    startRecording();
    EXPECT_TRUE(capture.isRunning());
    const auto lines = Console::recentLogLines(5);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(
        QStringLiteral("Mirakey mouse capture: no XInput2 raw motion yet; will attach when one connects.")));
    capture.stop();
    EXPECT_EQ(source->stops, 0);
}

} // namespace
} // namespace vidmira::testing
