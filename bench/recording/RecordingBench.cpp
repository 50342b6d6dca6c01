// Recording 1920 x 1080 at 60 frames per second in real time, beside ffmpeg with libx264's
// ultrafast preset (what a user would run instead) on the same frames, in interleaved
// rounds: the processor time each second of the written movie costs and the frames the
// encoder could not take in time; then the delay of the sound pass-through from source to sink on a
// sound server of the bench's own.
//
//   bench_recording [seconds per round, default 20] [rounds, default 3] [pass-through starts, default 20]
#include "bench/support/BenchTable.h"
#include "bench/support/InterleavedRounds.h"
#include "bench/support/SpawnedProgram.h"
#include "platform/audio/pulse/PulseAudioSystem.h"
#include "platform/movie/MovieFileOutput.h"
#include "platform/video/FourCharCode.h"
#include "platform/video/VideoFrame.h"
#include "tests/platform/audio/TestSoundServer.h"
#include "platform/dispatch/Condition.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vidmira;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int width = 1920;
constexpr int height = 1080;
constexpr int rate = 60;
constexpr std::size_t frameBytes = std::size_t(width) * height * 4;

double processSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double threadSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// Pictures that change every frame like a desktop with a moving window and some noise,
// made in advance so that painting is not measured.
std::vector<platform::FramePtr> makePictures(int count)
{
    std::vector<platform::FramePtr> pictures;
    std::mt19937 random(7);
    for (int index = 0; index < count; ++index) {
        auto frame = platform::VideoFrame::allocate(width, height, platform::pixelformat::bgra, width * 4);
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = frame->mutablePlane(0) + std::size_t(y) * frame->stride(0);
            for (int x = 0; x < width; ++x) {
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

struct Round {
    double cpuPerMovieSecond = 0;
    double dropped = 0;
    double written = 0;
    double encoderReadyMs = 0; // ours: from the start until the file and its encoder are ready
    double megabytes = 0;
};

// Ours: the recording output as the capture feeds it, a frame of its own each time. The
// feeding thread's own processor time (the copy the capture would make) is left out.
Round recordOurs(const std::vector<platform::FramePtr>& pictures, int frames, const std::string& path)
{
    std::filesystem::remove(path);
    auto output = std::make_shared<platform::MovieFileOutput>();
    output->setNominalFrameRate(rate);
    output->setPictureSize(platform::MoviePictureSize{width, height});

    threading::Mutex mutex{"RecordingBench.mutex"};
    threading::Condition changed;
    bool started = false;
    bool finished = false;
    std::optional<std::string> error;
    platform::MovieFileOutput::Delegate delegate;
    delegate.didStart = [&](const std::string&) {
        std::lock_guard lock(mutex);
        started = true;
        changed.notify_all();
    };
    delegate.didFinish = [&](const std::string&, const std::optional<std::string>& failure, bool) {
        std::lock_guard lock(mutex);
        finished = true;
        error = failure;
        changed.notify_all();
    };

    Round round;
    const double cpuBefore = processSeconds();
    const double feederBefore = threadSeconds();
    const auto asked = Clock::now();
    output->startRecording(path, delegate);
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return started || finished; });
    }
    round.encoderReadyMs = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();

    const auto start = Clock::now();
    for (int index = 0; index < frames; ++index) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(std::int64_t(index * 1e6 / rate)));
        auto frame = platform::VideoFrame::allocate(width, height, platform::pixelformat::bgra, width * 4);
        std::copy_n(pictures[std::size_t(index) % pictures.size()]->plane(0), frame->byteSize(), frame->mutablePlane(0));
        frame->setPresentationTime(index / double(rate));
        output->deliver(std::move(frame));
    }
    output->stopRecording();
    {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, std::chrono::seconds(60), [&] { return finished; }))
            std::printf("  ours: the movie was not finished within 60 s\n");
    }
    const double feeder = threadSeconds() - feederBefore;
    round.dropped = double(output->droppedFrameCount());
    round.written = double(output->writtenFrameCount());
    // Per second of the movie that was written: a side that drops frames encodes less.
    round.cpuPerMovieSecond = (processSeconds() - cpuBefore - feeder) / (std::max(1.0, round.written) / rate);
    std::error_code ignored;
    round.megabytes = double(std::filesystem::file_size(path, ignored)) / 1e6;
    if (error)
        std::printf("  ours: %s\n", error->c_str());
    return round;
}

// Writes all of it, waiting at most until the deadline for the reader to take it.
bool writeAll(int fd, const std::uint8_t* data, std::size_t size, Clock::time_point deadline)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written > 0) {
            data += written;
            size -= std::size_t(written);
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd entry{fd, POLLOUT, 0};
        ::poll(&entry, 1, int(std::min<long long>(left, 1000)));
    }
    return true;
}

// The peer: ffmpeg reading the same frames from a pipe, paced alike. A frame the feeder
// cannot hand over within its frame's time is left out, as a capture device drops a frame
// its reader did not take; each frame still gets its whole slot before that.
Round recordPeer(const std::vector<platform::FramePtr>& pictures, int frames, const std::string& path)
{
    std::filesystem::remove(path);
    Round round;
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return round;
    ::fcntl(pipeEnds[1], F_SETPIPE_SZ, 1 << 20);
    ::fcntl(pipeEnds[1], F_SETFL, O_NONBLOCK);
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string frameRate = std::to_string(rate);
    const std::string keyInterval = std::to_string(rate * 2);
    const std::vector<std::string> arguments = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-f", "rawvideo",
                                          "-pix_fmt", "bgra", "-video_size", size, "-framerate", frameRate, "-i",
                                          "pipe:0", "-c:v", "libx264", "-preset", "ultrafast", "-crf", "20", "-g",
                                          keyInterval, "-pix_fmt", "yuv420p", "-y", path};
    bench::ChildDescriptors descriptors;
    descriptors.move(pipeEnds[0], 0);
    pid_t child = 0;
    const int spawned = bench::spawnProgram(child, arguments, descriptors);
    ::close(pipeEnds[0]);
    if (spawned != 0) {
        std::printf("  ffmpeg could not be started: %s\n", std::strerror(spawned));
        ::close(pipeEnds[1]);
        return round;
    }

    const auto slot = std::chrono::microseconds(1000000 / rate);
    const auto start = Clock::now();
    int taken = 0;
    for (int index = 0; index < frames; ++index) {
        const auto due = start + std::chrono::microseconds(std::int64_t(index * 1e6 / rate));
        std::this_thread::sleep_until(due);
        if (Clock::now() > due + slot) {
            round.dropped += 1;
            continue;
        }
        const auto& picture = pictures[std::size_t(index) % pictures.size()];
        // A frame half handed over cannot be taken back: it gets as long as it needs.
        if (!writeAll(pipeEnds[1], picture->plane(0), frameBytes, Clock::now() + std::chrono::seconds(30))) {
            std::printf("  ffmpeg stopped reading\n");
            break;
        }
        ++taken;
    }
    ::close(pipeEnds[1]);

    rusage usage{};
    int status = 0;
    const auto giveUp = Clock::now() + std::chrono::seconds(60);
    pid_t ended = 0;
    while ((ended = ::wait4(child, &status, WNOHANG, &usage)) == 0 && Clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (ended != child) {
        std::printf("  ffmpeg did not end within 60 s of its input\n");
        ::kill(child, SIGKILL);
        ::wait4(child, &status, 0, &usage);
    }
    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    round.written = taken;
    round.cpuPerMovieSecond = cpu / (std::max(1.0, round.written) / rate);
    std::error_code ignored;
    round.megabytes = double(std::filesystem::file_size(path, ignored)) / 1e6;
    return round;
}

void benchRecording(double seconds, int rounds)
{
    const auto folder = std::filesystem::temp_directory_path() / "vidmira-bench-recording";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto pictures = makePictures(30);
    const int frames = static_cast<int>(seconds * rate);
    std::printf("recording %dx%d at %d fps, %d frames a round, paced in real time; load average %s\n", width, height,
                rate, frames, loadAverage().c_str());
    std::fflush(stdout);

    std::vector<Round> ours, peer;
    const auto comparison = bench::interleavedRounds(
        rounds,
        [&] {
            ours.push_back(recordOurs(pictures, frames, (folder / "ours.mov").string()));
            const auto& round = ours.back();
            std::printf("  ours:   %.3f CPU s per movie s, %.0f written, %.0f dropped, encoder ready %.0f ms after "
                        "the start, %.1f MB; load %s\n",
                        round.cpuPerMovieSecond, round.written, round.dropped, round.encoderReadyMs, round.megabytes,
                        loadAverage().c_str());
            std::fflush(stdout);
            return round.cpuPerMovieSecond;
        },
        [&] {
            peer.push_back(recordPeer(pictures, frames, (folder / "ffmpeg.mov").string()));
            const auto& round = peer.back();
            std::printf("  ffmpeg: %.3f CPU s per movie s, %.0f written, %.0f dropped, %.1f MB; load %s\n",
                        round.cpuPerMovieSecond, round.written, round.dropped, round.megabytes, loadAverage().c_str());
            std::fflush(stdout);
            return round.cpuPerMovieSecond;
        });
    std::filesystem::remove_all(folder);

    bench::printComparison("processor time per second of movie", "ours", "ffmpeg", comparison, 3, "goal <= 0.80");
    const auto figures = [](const std::vector<Round>& each, double Round::*figure) {
        std::vector<double> values;
        for (const auto& round : each)
            values.push_back(round.*figure);
        return bench::spreadOf(values);
    };
    const std::string measure = "recording " + std::to_string(height) + "p" + std::to_string(rate) + ", "
        + std::to_string(int(seconds)) + " s paced, " + std::to_string(rounds) + " rounds";
    bench::printTableLine(measure + ": CPU per movie second", comparison, 3, "s", "\u2264 0.80 \u00d7 ffmpeg");
    // Dropped frames have no meaningful ratio: the goal is none at all.
    std::printf("TABLE\t%s\t%s\t%s\t-\t0 in every round\n", (measure + ": frames dropped").c_str(),
                bench::tableCell(figures(ours, &Round::dropped), 0, "frames").c_str(),
                bench::tableCell(figures(peer, &Round::dropped), 0, "frames").c_str());
    bench::printTableLineWithoutPeer(measure + ": encoder ready after the start", figures(ours, &Round::encoderReadyMs),
                                     0, "ms", "- (opens before its first frame too)", "open at the start, not on the first frame");
    std::printf("load average at the end %s\n", loadAverage().c_str());
    std::fflush(stdout);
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
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const int starts = argc > 3 ? std::atoi(argv[3]) : 20;
    bench::printMachineLine("bench_recording");
    benchRecording(seconds > 0 ? seconds : 20.0, rounds > 0 ? rounds : 3);
    benchPassThrough(starts > 0 ? starts : 20);
    return 0;
}
