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
