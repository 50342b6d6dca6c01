// The render path at 1920 x 1080 on whatever GL the machine has (llvmpipe on the build
// machines): each iteration hands one frame over and waits until its picture is complete
// on the GPU, so the rate is what the path sustains and the time is the hand-off latency.
#include "display/render/Gl.h"
#include "display/render/VideoRenderer.h"
#include "platform/video/FourCharCode.h"
#include "tests/support/EglTestContext.h"
#include "platform/dispatch/Condition.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace vidmira;
using Clock = std::chrono::steady_clock;

class EglContext final : public RenderContext {
public:
    explicit EglContext(std::unique_ptr<testing::EglTestContext> context)
        : context_(std::move(context))
    {
    }
    bool makeCurrent() override { return context_->makeCurrent(); }
    void doneCurrent() override { context_->doneCurrent(); }

private:
    std::unique_ptr<testing::EglTestContext> context_;
};

struct Snapshots final : RenderSnapshotSource {
    double sourceFPSSnapshot() const override { return 60; }
    RenderingSettings renderingSettingsSnapshot() const override { return settings; }
    RenderingSettings settings;
};

// Counts finished pictures; the wait for the GPU stands in for the window's fence wait.
struct Host final : RenderHost {
    QSize drawableSize() const override { return {1920, 1080}; }
    void drawablePublished() override
    {
        glFinish();
        {
            std::lock_guard guard(lock);
            ++published;
            last = Clock::now();
        }
        changed.notify_all();
    }
    std::uint64_t waitBeyond(std::uint64_t count)
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return published > count; });
        return published;
    }
    threading::Mutex lock{"RenderPathBench.lock"};
    threading::Condition changed;
    std::uint64_t published = 0;
    Clock::time_point last;
};

platform::FramePtr barsFrame(int width, int height)
{
    auto frame = platform::VideoFrame::allocate(width, height, platform::pixelformat::bgra,
                                                static_cast<std::size_t>(width) * 4);
    for (int y = 0; y < height; ++y) {
        auto* row = frame->mutablePlane(0) + static_cast<std::size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            const int bar = x * 8 / width;
            row[x * 4 + 0] = (bar & 1) ? 255 : 0;
            row[x * 4 + 1] = (bar & 4) ? 0 : 255;
            row[x * 4 + 2] = (bar & 2) ? 0 : 255;
            row[x * 4 + 3] = 255;
        }
    }
    return frame;
}

struct Bench {
    Snapshots snapshots;
    Host host;
    std::unique_ptr<VideoRenderer> renderer;

    bool start(benchmark::State& state)
    {
        auto context = testing::EglTestContext::create();
        if (context)
            renderer = VideoRenderer::create(std::make_unique<EglContext>(std::move(context)), snapshots, host);
        if (!renderer)
            state.SkipWithError("no GL 3.3 core context");
        return renderer != nullptr;
    }
};

void reportLatency(benchmark::State& state, std::vector<double>& milliseconds)
{
    if (milliseconds.empty())
        return;
    std::sort(milliseconds.begin(), milliseconds.end());
    state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
    state.counters["p95_ms"] = milliseconds[std::min(milliseconds.size() - 1, milliseconds.size() * 95 / 100)];
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["cores"] = std::thread::hardware_concurrency();
}

// width, height of the source; sharpening level; upscaling switch.
void BM_RenderPath(benchmark::State& state)
{
    Bench bench;
    bench.snapshots.settings.sharpeningStrength = static_cast<int>(state.range(2));
    bench.snapshots.settings.metalFXEnabled = state.range(3) != 0;
    if (!bench.start(state))
        return;
    const auto frame = barsFrame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::vector<double> latency;
    std::uint64_t seen = 0;
    for (auto _ : state) {
        const auto handedOver = Clock::now();
        bench.renderer->display(frame, std::nullopt);
        seen = bench.host.waitBeyond(seen);
        latency.push_back(std::chrono::duration<double, std::milli>(Clock::now() - handedOver).count());
    }
    reportLatency(state, latency);
}
BENCHMARK(BM_RenderPath)
    ->ArgNames({"w", "h", "sharpening", "upscaling"})
    ->Args({1920, 1080, 0, 0})
    ->Args({1280, 720, 2, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

// A 60 fps source for 3 s against the path with sharpening and upscaling: how many frames
// were drawn and how many were replaced unseen. The renderer holds a single newest frame,
// so what is not drawn is replaced, never queued.
void BM_FramesWaiting(benchmark::State& state)
{
    Bench bench;
    bench.snapshots.settings.sharpeningStrength = 2;
    bench.snapshots.settings.metalFXEnabled = true;
    if (!bench.start(state))
        return;
    const auto frame = barsFrame(1280, 720);
    for (auto _ : state) {
        const std::uint64_t before = bench.host.published;
        int delivered = 0;
        const auto start = Clock::now();
        while (Clock::now() - start < std::chrono::seconds(3)) {
            bench.renderer->display(frame, std::nullopt);
            ++delivered;
            std::this_thread::sleep_until(start + std::chrono::microseconds(16667) * delivered);
        }
        bench.renderer->waitUntilIdle();
        const auto drawn = static_cast<double>(bench.host.published - before);
        state.counters["delivered"] = delivered;
        state.counters["drawn"] = drawn;
        state.counters["replaced_unseen"] = delivered - drawn;
    }
}
BENCHMARK(BM_FramesWaiting)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
