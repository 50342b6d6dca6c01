// Costs on the video-output queue per 1920 x 1080 BGRA frame, in microseconds. The
// fingerprint is timed twice in interleaved rounds: on one frame that stays in the cache,
// and on a stream of distinct frames larger than the cache, as frames arrive from a device.
#include "bench/support/InterleavedRounds.h"
#include "frames/FrameFingerprint.h"
#include "frames/FrameSnapshot.h"
#include "platform/video/FourCharCode.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <unistd.h>
#include <vector>

namespace {

using namespace vidmira;

platform::FramePtr makeFrame(int shift = 0)
{
    auto frame = platform::VideoFrame::allocate(1920, 1080, platform::pixelformat::bgra, 1920 * 4);
    for (int y = 0; y < 1080; ++y) {
        std::uint8_t* row = frame->mutablePlane(0) + std::size_t(y) * frame->stride(0);
        for (int x = 0; x < 1920; ++x) {
            row[4 * x] = std::uint8_t(x + shift);
            row[4 * x + 1] = std::uint8_t(y);
            row[4 * x + 2] = std::uint8_t(x + y);
            row[4 * x + 3] = 255;
        }
    }
    return frame;
}

// Enough distinct frames to hold several times the last-level cache, so that each frame
// has left the cache by the time it comes round again.
std::vector<platform::FramePtr> coldStream()
{
    long cache = sysconf(_SC_LEVEL3_CACHE_SIZE);
    if (cache <= 0)
        cache = 64L * 1024 * 1024;
    const long frameBytes = 1920L * 1080 * 4;
    const long count = std::max(12L, 4 * cache / frameBytes + 1);
    std::vector<platform::FramePtr> frames;
    for (long k = 0; k < count; ++k)
        frames.push_back(makeFrame(int(k)));
    return frames;
}

// Microseconds per fingerprint over at least 0.3 s, going through frames in turn.
double microsecondsPerFingerprint(const std::vector<platform::FramePtr>& frames)
{
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    long count = 0;
    double elapsed = 0;
    do {
        for (const auto& frame : frames) {
            auto result = sampleFrameFingerprint(*frame, std::nullopt, frameFingerprintColumns, frameFingerprintRows);
            benchmark::DoNotOptimize(result.samples.data());
            ++count;
        }
        elapsed = std::chrono::duration<double>(clock::now() - start).count();
    } while (elapsed < 0.3);
    return elapsed * 1e6 / double(count);
}

void compareHotAndColdFingerprints()
{
    const auto cold = coldStream();
    const std::vector<platform::FramePtr> hot(64, cold.front());
    microsecondsPerFingerprint(cold); // warm-up
    auto comparison = vidmira::bench::interleavedRounds(
        9, [&] { return microsecondsPerFingerprint(cold); }, [&] { return microsecondsPerFingerprint(hot); });
    vidmira::bench::printComparison("Fingerprint of a 1920x1080 frame, us per frame; cold: a stream of "
                                        + std::to_string(cold.size()) + " distinct frames, hot: one frame",
                                    "cold", "hot", comparison, 1, "goal: cold median at most 50 us");
}

void fingerprintCaptureArea(benchmark::State& state)
{
    const auto frame = makeFrame();
    const QRectF area(12.7, 40.2, 640.9, 360.0);
    for (auto _ : state) {
        auto result = sampleFrameFingerprint(*frame, area, frameFingerprintColumns, frameFingerprintRows);
        benchmark::DoNotOptimize(result.samples.data());
    }
}
BENCHMARK(fingerprintCaptureArea)->Unit(benchmark::kMicrosecond);

void fingerprintDifference(benchmark::State& state)
{
    const FrameFingerprint a(2304, 100);
    const FrameFingerprint b(2304, 120);
    for (auto _ : state)
        benchmark::DoNotOptimize(frameFingerprintDifference(a, b));
}
BENCHMARK(fingerprintDifference)->Unit(benchmark::kMicrosecond);

void snapshotWithCaptureArea(benchmark::State& state)
{
    const auto frame = makeFrame();
    const QRectF area(-100, -50, 300, 200);
    auto fingerprint = [](const platform::VideoFrame& f, const std::optional<QRectF>& a) {
        return std::optional<FrameFingerprint>(
            sampleFrameFingerprint(f, a, frameFingerprintColumns, frameFingerprintRows).samples);
    };
    for (auto _ : state) {
        auto snapshot = makeFrameSnapshot(frame, area, "bench", fingerprint, [](const QString&) {});
        benchmark::DoNotOptimize(snapshot->image.constBits());
    }
}
BENCHMARK(snapshotWithCaptureArea)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    vidmira::bench::printMachineLine("bench_capture_framepath");
    compareHotAndColdFingerprints();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
