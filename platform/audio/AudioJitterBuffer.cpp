#include "platform/audio/AudioJitterBuffer.h"

#include <algorithm>

namespace vidmira::platform {

AudioJitterBuffer::AudioJitterBuffer(int channels, std::size_t capacityFrames)
    : channels_(static_cast<std::size_t>(std::max(1, channels))), capacity_(capacityFrames)
{
}

void AudioJitterBuffer::push(const float* samples, std::size_t frameCount)
{
    std::lock_guard lock(mutex_);
    samples_.insert(samples_.end(), samples, samples + frameCount * channels_);
    const std::size_t frames = samples_.size() / channels_;
    if (frames > capacity_) {
        const std::size_t excess = frames - capacity_;
        samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(excess * channels_));
        dropped_ += excess;
    }
}

void AudioJitterBuffer::pull(float* samples, std::size_t frameCount)
{
    std::lock_guard lock(mutex_);
    const std::size_t available = std::min(frameCount, samples_.size() / channels_);
    const auto end = samples_.begin() + static_cast<std::ptrdiff_t>(available * channels_);
    std::copy(samples_.begin(), end, samples);
    samples_.erase(samples_.begin(), end);
    std::fill(samples + available * channels_, samples + frameCount * channels_, 0.0f);
    silent_ += frameCount - available;
}

std::size_t AudioJitterBuffer::bufferedFrames() const
{
    std::lock_guard lock(mutex_);
    return samples_.size() / channels_;
}

std::uint64_t AudioJitterBuffer::droppedFrames() const
{
    std::lock_guard lock(mutex_);
    return dropped_;
}

std::uint64_t AudioJitterBuffer::silentFrames() const
{
    std::lock_guard lock(mutex_);
    return silent_;
}

} // namespace vidmira::platform
