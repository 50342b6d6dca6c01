// Recording 1920 x 1080 at 60 frames per second in real time: the frames the encoder could
// not take and the processor time each second of movie costs; then the delay of the sound
// pass-through from source to sink on a sound server of the bench's own.
//
//   bench_recording [seconds of movie, default 30] [pass-through starts, default 20]
#include "platform/audio/pulse/PulseAudioSystem.h"
#include "platform/movie/MovieFileOutput.h"
#include "platform/video/FourCharCode.h"
#include "platform/video/VideoFrame.h"
#include "tests/platform/audio/TestSoundServer.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#include <sys/resource.h>

using namespace vidmira;

namespace {

double processorSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Pictures that change every frame like a desktop with a moving window and some noise,
// made in advance so that painting is not measured.
std::vector<platform::FramePtr> makePictures(int count)
{
    std::vector<platform::FramePtr> pictures;
    std::mt19937 random(7);
    for (int index = 0; index < count; ++index) {
        auto frame = platform::VideoFrame::allocate(1920, 1080, platform::pixelformat::bgra, 1920 * 4);
        for (int y = 0; y < 1080; ++y) {
            std::uint8_t* row = frame->mutablePlane(0) + std::size_t(y) * frame->stride(0);
            for (int x = 0; x < 1920; ++x) {
                const bool box = x > 200 + index * 20 && x < 900 + index * 20 && y > 200 && y < 700;
                const std::uint8_t noise = y > 900 ? std::uint8_t(random() & 0x3F) : 0;
                row[x * 4 + 0] = std::uint8_t(box ? 240 : (x / 8) + noise);
                row[x * 4 + 1] = std::uint8_t(box ? 240 : (y / 5) + noise);
                row[x * 4 + 2] = std::uint8_t(box ? 250 : ((x + y) / 12));
                row[x * 4 + 3] = 255;
            }
        }
        pictures.push_back(std::move(frame));
    }
    return pictures;
}

void benchRecording(double seconds)
{
    const auto folder = std::filesystem::temp_directory_path() / "vidmira-bench-recording";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "bench.mov").string();
    const auto pictures = makePictures(30);

    auto output = std::make_shared<platform::MovieFileOutput>();
    output->setNominalFrameRate(60);
    output->startRecording(path, {});
    output->waitUntilIdle();

    const int frames = static_cast<int>(seconds * 60);
    const double cpuBefore = processorSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (int index = 0; index < frames; ++index) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(std::int64_t(index * 1e6 / 60)));
        // A frame of its own each time, as the capture delivers.
        auto frame = platform::VideoFrame::allocate(1920, 1080, platform::pixelformat::bgra, 1920 * 4);
        std::copy_n(pictures[index % pictures.size()]->plane(0), frame->byteSize(), frame->mutablePlane(0));
        frame->setPresentationTime(index / 60.0);
        output->deliver(std::move(frame));
    }
    output->stopRecording();
    output->waitUntilIdle();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = processorSeconds() - cpuBefore;
    std::printf("recording 1920x1080 at 60 fps for %.0f s (%u hardware threads):\n", seconds,
                std::thread::hardware_concurrency());
    std::printf("  frames delivered %d, written %llu, dropped by the encoder %llu\n", frames,
                static_cast<unsigned long long>(output->writtenFrameCount()),
                static_cast<unsigned long long>(output->droppedFrameCount()));
    std::printf("  processor time per second of movie %.2f s (wall %.1f s), file %.1f MB\n", cpu / seconds, wall,
                double(std::filesystem::file_size(path)) / 1e6);
    std::filesystem::remove_all(folder);
}

void benchPassThrough(int starts)
{
    testing::TestSoundServer server;
    if (!server.started()) {
        std::printf("pass-through: pulseaudio could not be started\n");
        return;
    }
    platform::pulse::PulseAudioSystem system(server.address());
    std::vector<double> delays;
    for (int run = 0; run < starts; ++run) {
        pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, 48000, 2};
        pa_buffer_attr attributes{};
        attributes.maxlength = std::uint32_t(-1);
        attributes.fragsize = 480 * 2 * sizeof(float);
        int error = 0;
        pa_simple* monitor = pa_simple_new(server.address().c_str(), "bench", PA_STREAM_RECORD, "testsink.monitor",
                                           "monitor", &spec, nullptr, &attributes, &error);
        if (!monitor) {
            std::printf("pass-through: %s\n", pa_strerror(error));
            return;
        }
        auto passThrough = system.startPassThrough("testsine", {});
        pa_simple_flush(monitor, nullptr);
        std::vector<float> block(480 * 2);
        std::size_t silent = 0;
        bool heard = false;
        for (int blocks = 0; blocks < 300 && !heard; ++blocks) {
            if (pa_simple_read(monitor, block.data(), block.size() * sizeof(float), &error) != 0)
                break;
            for (std::size_t frame = 0; frame < 480 && !heard; ++frame) {
                heard = std::abs(block[frame * 2]) >= 0.05f;
                silent += heard ? 0 : 1;
            }
        }
        pa_simple_free(monitor);
        passThrough.reset();
        if (heard)
            delays.push_back(double(silent) / 48.0);
    }
    if (delays.empty()) {
        std::printf("pass-through: no sound arrived\n");
        return;
    }
    std::sort(delays.begin(), delays.end());
    const auto at = [&](double share) { return delays[std::min(delays.size() - 1, std::size_t(share * delays.size()))]; };
    std::printf("pass-through source to sink, counted in sink time over %zu starts: median %.1f ms, 95th percentile %.1f ms\n",
                delays.size(), at(0.5), at(0.95));
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
    const int starts = argc > 2 ? std::atoi(argv[2]) : 20;
    benchRecording(seconds > 0 ? seconds : 30.0);
    benchPassThrough(starts > 0 ? starts : 20);
    return 0;
}
