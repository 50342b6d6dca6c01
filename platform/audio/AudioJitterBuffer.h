#pragma once

#include "platform/dispatch/Mutex.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

namespace vidmira::platform {

// The sound between the record stream and the playback stream. It keeps at most
// capacityFrames: when more arrives the oldest is dropped, so the delay cannot grow; when
// the playback asks for more than there is, the rest is silence. Thread-safe.
class AudioJitterBuffer {
public:
    AudioJitterBuffer(int channels, std::size_t capacityFrames);

    void push(const float* samples, std::size_t frameCount);
    // Fills exactly frameCount frames.
    void pull(float* samples, std::size_t frameCount);

    std::size_t bufferedFrames() const;
    std::uint64_t droppedFrames() const;
    std::uint64_t silentFrames() const;

private:
    const std::size_t channels_;
    const std::size_t capacity_;
    mutable threading::Mutex mutex_{"AudioJitterBuffer.mutex"};
    std::deque<float> samples_;
    std::uint64_t dropped_ = 0;
    std::uint64_t silent_ = 0;
};

} // namespace vidmira::platform
