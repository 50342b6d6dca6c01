// The frame path's cost per 1920 x 1080 BGRA frame, in microseconds: from the capture
// layer's producer thread through the video-output queue and the capture controller to
// the display interface, and the controller's own share of it.
#include "app/AppPreferences.h"
#include "app/PreferencesStore.h"
#include "capture/DeviceObj.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/time/VirtualClock.h"
#include "platform/video/VideoDataOutput.h"
#include "platform/video/simulated/SimulatedCaptureSystem.h"
#include "platform/video/simulated/SimulatedFormats.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <condition_variable>
#include <mutex>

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
    std::mutex mutex_;
    std::condition_variable changed_;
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
        controller = std::make_unique<DeviceObj>(system);
        controller->initializeDevices(true);
        controller->setViewController(display);
        platform::VirtualClock::drainMainThread();
    }
};

void deliveredToDisplay(benchmark::State& state)
{
    Rig rig;
    const auto frame = makeFrame();
    auto output = std::make_shared<platform::VideoDataOutput>();
    output->setFrameHandler([&](const platform::FramePtr& f) { rig.controller->captureOutput(f); },
                            rig.controller->videoOutputQueue());
    std::uint64_t expected = rig.display->count();
    for (auto _ : state) {
        output->deliver(frame);
        rig.display->waitFor(++expected);
    }
    output->setFrameHandler(nullptr, nullptr);
    rig.controller->videoOutputQueue()->sync([] {});
    platform::VirtualClock::drainMainThread();
}
BENCHMARK(deliveredToDisplay)->Unit(benchmark::kMicrosecond)->UseRealTime();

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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
