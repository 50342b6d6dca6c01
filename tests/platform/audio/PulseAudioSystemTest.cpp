// The PulseAudio layer against a sound server of the test's own.
#include "platform/audio/pulse/PulseAudioSystem.h"
#include "tests/platform/audio/TestSoundServer.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace vidmira::platform::pulse {
namespace {

using testing::TestSoundServer;

class PulseAudioLayer : public ::testing::Test {
protected:
    TestSoundServer server;
    void SetUp() override { ASSERT_TRUE(server.started()) << "pulseaudio could not be started: " << server.failure(); }
};

std::optional<AudioDeviceRecord> find(const AudioDeviceList& list, const std::string& uid)
{
    for (const auto& device : list.devices) {
        if (device.uid == uid)
            return device;
    }
    return std::nullopt;
}

TEST_F(PulseAudioLayer, ListsSourcesAndMarksMonitors)
{
    PulseAudioSystem system(server.address());
    const auto list = system.devices();
    ASSERT_FALSE(list.failure);
    const auto sine = find(list, "testsine");
    ASSERT_TRUE(sine);
    EXPECT_FALSE(sine->isMonitor);
    EXPECT_TRUE(sine->hasInputStreams);
    EXPECT_EQ(sine->inputChannels, 1);
    ASSERT_TRUE(sine->name);
    const auto monitor = find(list, "testsink.monitor");
    ASSERT_TRUE(monitor);
    EXPECT_TRUE(monitor->isMonitor);

    PulseAudioSystem nowhere("unix:/nonexistent/socket");
    EXPECT_EQ(nowhere.devices().failure, AudioListFailure::sizeUnreadable);
}

TEST_F(PulseAudioLayer, TellsObserversWhenSourcesChange)
{
    PulseAudioSystem system(server.address());
    std::mutex mutex;
    std::condition_variable changed;
    int changes = 0;
    system.addDeviceListObserver([&] {
        std::lock_guard lock(mutex);
        ++changes;
        changed.notify_all();
    });
    ASSERT_TRUE(server.control("load-module module-null-sink sink_name=second"));
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return changes > 0; }));
}

// Counts the observer's news; waits for more of them, bounded in real time (the server is
// another process).
class NewsCounter {
public:
    std::function<void()> handler()
    {
        return [this] {
            std::lock_guard lock(mutex_);
            ++count_;
            changed_.notify_all();
        };
    }
    int count()
    {
        std::lock_guard lock(mutex_);
        return count_;
    }
    bool waitBeyond(int seen, std::chrono::seconds limit = std::chrono::seconds(20))
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return count_ > seen; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

TEST_F(PulseAudioLayer, AfterTheServerRestartsTheListAndItsNewsComeBackOnTheirOwn)
{
    PulseAudioSystem system(server.address());
    NewsCounter news;
    system.addDeviceListObserver(news.handler());
    ASSERT_TRUE(find(system.devices(), "testsine"));

    int seen = news.count();
    server.stop();
    EXPECT_TRUE(news.waitBeyond(seen)) << "the inputs went with the server";
    // A caller that finds the server gone meanwhile does not stop the layer from trying again.
    EXPECT_EQ(system.devices().failure, AudioListFailure::sizeUnreadable);

    // Nobody asks: the layer reaches the server again by itself and says so.
    seen = news.count();
    ASSERT_TRUE(server.start()) << server.failure();
    EXPECT_TRUE(news.waitBeyond(seen)) << "no news once the server was back";
    EXPECT_TRUE(find(system.devices(), "testsine"));

    // And it listens again.
    seen = news.count();
    ASSERT_TRUE(server.control("load-module module-null-sink sink_name=after"));
    EXPECT_TRUE(news.waitBeyond(seen)) << "no subscription after the restart";
}

TEST_F(PulseAudioLayer, AServerThatTakesTheConnectionAndNeverAnswersCostsACallerAtMostTheLimit)
{
    PulseAudioSystem connected(server.address());
    ASSERT_FALSE(connected.devices().failure);
    ASSERT_TRUE(server.freeze());
    PulseAudioSystem fresh(server.address());
    const auto limit = std::chrono::milliseconds(soundServerAnswerMilliseconds);
    const auto timed = [](const std::function<void()>& call) {
        const auto start = std::chrono::steady_clock::now();
        call();
        return std::chrono::steady_clock::now() - start;
    };
    for (PulseAudioSystem* system : {&connected, &fresh}) {
        SCOPED_TRACE(system == &connected ? "connected before" : "connecting now");
        AudioDeviceList list;
        const auto listing = timed([&] { list = system->devices(); });
        EXPECT_EQ(list.failure, AudioListFailure::noAnswer);
        EXPECT_GE(listing, limit);
        EXPECT_LT(listing, limit * 5) << "far beyond the limit";
        std::string error;
        const auto starting = timed([&] {
            try {
                system->startPassThrough("testsine", {});
            } catch (const AudioError& failure) {
                error = failure.what();
            }
        });
        EXPECT_EQ(error, soundServerSilentText);
        EXPECT_LT(starting, limit * 5) << "far beyond the limit";
    }
    ASSERT_TRUE(server.thaw());
    EXPECT_TRUE(find(connected.devices(), "testsine")) << "the server answers again";
}

TEST_F(PulseAudioLayer, PlaysTheSourceToTheDefaultOutputWithLittleDelay)
{
    PulseAudioSystem system(server.address());
    EXPECT_THROW(system.startPassThrough("no-such-source", {}), AudioError);

    // What the null sink plays, read through its monitor.
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, 48000, 2};
    pa_buffer_attr attributes{};
    attributes.maxlength = std::uint32_t(-1);
    attributes.fragsize = 48000 / 100 * 2 * sizeof(float);
    int error = 0;
    pa_simple* monitor = pa_simple_new(server.address().c_str(), "test", PA_STREAM_RECORD, "testsink.monitor",
                                       "monitor", &spec, nullptr, &attributes, &error);
    ASSERT_NE(monitor, nullptr) << pa_strerror(error);

    std::vector<float> tapped;
    std::mutex tapMutex;
    auto passThrough = system.startPassThrough("testsine", [](const std::string&) {});
    passThrough->setTap([&](const float* samples, std::size_t frames) {
        std::lock_guard lock(tapMutex);
        tapped.insert(tapped.end(), samples, samples + frames * 2);
    });
    pa_simple_flush(monitor, nullptr);

    // Counted in the sink's own time: frames of silence before the sine arrives.
    std::vector<float> block(480 * 2);
    std::size_t silentFrames = 0;
    float peak = 0;
    for (int blocks = 0; blocks < 200 && peak < 0.05f; ++blocks) {
        ASSERT_EQ(pa_simple_read(monitor, block.data(), block.size() * sizeof(float), &error), 0) << pa_strerror(error);
        for (std::size_t frame = 0; frame < 480 && peak < 0.05f; ++frame) {
            peak = std::max(peak, std::abs(block[frame * 2]));
            if (peak < 0.05f)
                ++silentFrames;
        }
    }
    pa_simple_free(monitor);
    EXPECT_GE(peak, 0.05f) << "the sine never reached the sink";
    EXPECT_LT(silentFrames, 48000u * 150 / 1000) << "more than 150 ms before the sound arrived";
    std::lock_guard lock(tapMutex);
    EXPECT_FALSE(tapped.empty()) << "the recording's copy of the sound";
}

} // namespace
} // namespace vidmira::platform::pulse
