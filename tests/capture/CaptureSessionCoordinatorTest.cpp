#include "capture/CaptureSessionCoordinator.h"
#include "platform/dispatch/MainThread.h"
#include "platform/time/VirtualClock.h"
#include "platform/video/simulated/SimulatedCaptureSession.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

using namespace vidmira;
using namespace vidmira::platform;

namespace {

struct Coordinator : ::testing::Test {
    VirtualClock clock;
    ScopedClock scoped{clock};
    simulated::SimulatedCaptureSession* session = nullptr;
    std::unique_ptr<CaptureSessionCoordinator> coordinator;

    void SetUp() override
    {
        auto owned = std::make_unique<simulated::SimulatedCaptureSession>();
        session = owned.get();
        coordinator = std::make_unique<CaptureSessionCoordinator>("Vidmira.CaptureSession", std::move(owned));
    }
    // Waits for queued session work, then runs what it posted to the main thread.
    void settle()
    {
        coordinator->read([](CaptureSession&) {});
        VirtualClock::drainMainThread();
    }
};

} // namespace

TEST_F(Coordinator, SynchronousCallsInsideQueuedWorkRunInPlace)
{
    std::thread::id performThread;
    std::thread::id nestedThread;
    int depthInside = -1;
    coordinator->perform([&](CaptureSession&) {
        performThread = std::this_thread::get_id();
        coordinator->configure([&](CaptureSession&) {
            nestedThread = std::this_thread::get_id();
            coordinator->configure([&](CaptureSession&) { depthInside = session->configurationDepth(); });
        });
    });
    settle();
    EXPECT_EQ(performThread, nestedThread);
    EXPECT_EQ(depthInside, 2); // the begin and commit pairs nest
    EXPECT_EQ(session->configurationDepth(), 0);
    EXPECT_EQ(coordinator->label(), "Vidmira.CaptureSession");
}

TEST_F(Coordinator, AFailingBodyStillCommitsAndTheCallerGetsItsError)
{
    const int commitsBefore = session->commitCount();
    EXPECT_THROW(coordinator->configure([](CaptureSession&) -> int { throw std::invalid_argument("no"); }),
                 std::invalid_argument);
    EXPECT_EQ(session->commitCount(), commitsBefore + 1);
    EXPECT_EQ(session->configurationDepth(), 0);
    EXPECT_EQ(coordinator->read([](CaptureSession&) { return 7; }), 7);
}

TEST_F(Coordinator, StartAndStopReportWhetherThisCallActed)
{
    std::vector<std::pair<const char*, bool>> reports;
    auto report = [&](const char* what) {
        return [&reports, what](bool acted) {
            EXPECT_TRUE(isMainThread());
            reports.emplace_back(what, acted);
        };
    };
    coordinator->stopIfNeeded(report("stop while stopped"));
    coordinator->startIfNeeded(report("start"));
    coordinator->startIfNeeded(report("start while running"));
    coordinator->stopIfNeeded(report("stop"));
    settle();
    EXPECT_EQ(reports, (std::vector<std::pair<const char*, bool>>{
                           {"stop while stopped", false}, {"start", true}, {"start while running", false}, {"stop", true}}));
    EXPECT_EQ(session->startCount(), 1);
    EXPECT_EQ(session->stopCount(), 1);

    coordinator->stopSynchronously(); // stopped already: no stop call
    EXPECT_EQ(session->stopCount(), 1);
    coordinator->startIfNeeded();
    coordinator->stopSynchronously();
    EXPECT_FALSE(session->isRunning());
    EXPECT_EQ(session->stopCount(), 2);
}

TEST_F(Coordinator, WorkRunsInSubmissionOrderAndPerformAlwaysQueues)
{
    std::vector<int> order;
    coordinator->perform([&](CaptureSession&) { order.push_back(1); });
    coordinator->configure([&](CaptureSession&) { order.push_back(2); });
    EXPECT_EQ(order, (std::vector<int>{1, 2}));

    // From the queue, perform queues behind the current item while configure runs in place.
    order.clear();
    coordinator->perform([&](CaptureSession&) {
        coordinator->perform([&](CaptureSession&) { order.push_back(3); });
        coordinator->configure([&](CaptureSession&) { order.push_back(1); });
        order.push_back(2);
    });
    settle(); // the outer item has run; the inner one was queued behind this wait
    settle();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(Coordinator, AThrowingQueuedBodyIsCaughtOnTheQueue)
{
    coordinator->perform([](CaptureSession&) { throw std::runtime_error("session work failed"); });
    EXPECT_EQ(coordinator->read([](CaptureSession&) { return 1; }), 1);
}
