// The frame path's cost per 1920 x 1080 BGRA frame, in microseconds: from the simulated
// capture session's producer thread through the video-output queue and the capture
// controller to the display interface, as the wall time per frame and the whole
// process's CPU time per frame (every thread's), and the controller's own share of it.
#include "foundation/AppPreferences.h"
#include "bench/support/InterleavedRounds.h"
#include "foundation/PreferencesStore.h"
#include "capture/DeviceObj.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/time/VirtualClock.h"
#include "platform/video/VideoDataOutput.h"
#include "platform/video/simulated/SimulatedCaptureSystem.h"
#include "platform/video/simulated/SimulatedFormats.h"
#include "platform/dispatch/Condition.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>
#include <ctime>
#include <mutex>
#include <vector>

namespace {

using namespace vidmira;

// A display that only counts, so that the bench measures the path and not a renderer.
class CountingDisplay final : public DisplayViewController {
public:
    void displayVideoFrame(const platform::FramePtr&, const VideoColorMetadata&) override
    {
        std::lock_guard lock(mutex_);
        ++count_;
        changed_.notify_all();
    }
    void showTransientMessage(const QString&, double) override {}
    void prepareForTermination() override {}
    void startCropSelection() override {}
    void clearCropSelection() override {}

    void waitFor(std::uint64_t count)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return count_ >= count; });
    }
    std::uint64_t count()
    {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    threading::Mutex mutex_{"FrameDeliveryBench.mutex"};
    threading::Condition changed_;
    std::uint64_t count_ = 0;
};

platform::FramePtr makeFrame()
{
    auto frame = platform::VideoFrame::allocate(1920, 1080, platform::pixelformat::bgra, 1920 * 4);
    std::uint8_t* pixels = frame->mutablePlane(0);
    for (std::size_t k = 0; k < frame->byteSize(); ++k)
        pixels[k] = std::uint8_t(k * 31);
    return frame;
}

// A controller with a 1920 x 1080 mode in use and a display registered. The clock stands
// still, so the simulated session itself produces no frames to disturb the measurement.
struct Rig {
    platform::VirtualClock clock;
    platform::ScopedClock scoped{clock};
    std::shared_ptr<platform::simulated::SimulatedCaptureSystem> system =
        std::make_shared<platform::simulated::SimulatedCaptureSystem>();
    std::unique_ptr<DeviceObj> controller;
    std::shared_ptr<CountingDisplay> display = std::make_shared<CountingDisplay>();

    Rig()
    {
        AppPreferences::installSharedForTesting(makeMemoryPreferencesStore());
        system->addDevice({"bench", "Bench", "Vidmira", "SIM:0001", platform::transport::usb,
                           {platform::simulated::format(1920, 1080, platform::pixelformat::bgra,
                                                        {platform::simulated::fixedRate(60)})}});
        controller = std::make_unique<DeviceObj>(system, AppPreferences::shared());
        controller->initializeDevices(true);
        controller->setViewController(display);
        settle();
    }

    // Lets the session's configuration, which hops between the session queue and the main
    // thread, finish before any frame is timed.
    void settle()
    {
        for (int round = 0; round < 12; ++round) {
            QCoreApplication::sendPostedEvents();
            controller->captureSessionDiagnostics();
        }
    }
};

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double wallSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Each frame is made by the simulated session on its producer thread when the virtual
// clock reaches its time, and counted once the display interface has it.
void producerToDisplay()
{
    Rig rig;
    constexpr double frameInterval = 1.0 / 60.0;
    constexpr int framesPerRound = 120;
    constexpr int rounds = 9;
    std::uint64_t expected = rig.display->count();
    auto frames = [&](int count) {
        for (int k = 0; k < count; ++k) {
            rig.clock.advance(frameInterval);
            // The frame is made and handed on by the session's producer thread.
            rig.system->flushFrames();
            rig.display->waitFor(++expected);
        }
    };
    frames(framesPerRound); // warm-up
    std::vector<double> wall, cpu;
    for (int round = 0; round < rounds; ++round) {
        const double wallStart = wallSeconds(), cpuStart = processCpuSeconds();
        frames(framesPerRound);
        wall.push_back((wallSeconds() - wallStart) * 1e6 / framesPerRound);
        cpu.push_back((processCpuSeconds() - cpuStart) * 1e6 / framesPerRound);
    }
    std::printf("Simulated producer thread (making each frame included) -> video-output queue -> controller -> "
                "display, 1920x1080 BGRA, us per frame, %d rounds of %d frames\n",
                rounds, framesPerRound);
    std::printf("  wall time                  %s\n", vidmira::bench::describe(vidmira::bench::spreadOf(wall), 1).c_str());
    std::printf("  process CPU (all threads)  %s\n",
                vidmira::bench::describe(vidmira::bench::spreadOf(cpu), 1).c_str());
    std::fflush(stdout);
}

void controllerFramePath(benchmark::State& state)
{
    Rig rig;
    const auto frame = makeFrame();
    for (auto _ : state)
        rig.controller->captureOutput(frame);
    platform::VirtualClock::drainMainThread();
}
BENCHMARK(controllerFramePath)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    vidmira::bench::printMachineLine("bench_capture_frame_delivery");
    producerToDisplay();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
