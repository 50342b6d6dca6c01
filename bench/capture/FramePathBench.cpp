// Costs on the video-output queue per 1920 x 1080 BGRA frame, in microseconds.
#include "capture/framepath/FrameFingerprint.h"
#include "capture/framepath/FrameSnapshot.h"
#include "platform/video/FourCharCode.h"

#include <benchmark/benchmark.h>


namespace {

using namespace vidmira;

platform::FramePtr makeFrame()
{
    auto frame = platform::VideoFrame::allocate(1920, 1080, platform::pixelformat::bgra, 1920 * 4);
    for (int y = 0; y < 1080; ++y) {
        std::uint8_t* row = frame->mutablePlane(0) + std::size_t(y) * frame->stride(0);
        for (int x = 0; x < 1920; ++x) {
            row[4 * x] = std::uint8_t(x);
            row[4 * x + 1] = std::uint8_t(y);
            row[4 * x + 2] = std::uint8_t(x + y);
            row[4 * x + 3] = 255;
        }
    }
    return frame;
}

void fingerprintWholeFrame(benchmark::State& state)
{
    const auto frame = makeFrame();
    for (auto _ : state) {
        auto result = sampleFrameFingerprint(*frame, std::nullopt, frameFingerprintColumns, frameFingerprintRows);
        benchmark::DoNotOptimize(result.samples.data());
    }
}
BENCHMARK(fingerprintWholeFrame)->Unit(benchmark::kMicrosecond);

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

BENCHMARK_MAIN();
