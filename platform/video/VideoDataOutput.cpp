#include "platform/video/VideoDataOutput.h"

#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/Mutex.h"

#include <mutex>

namespace vidmira::platform {

struct VideoDataOutput::State {
    // The simulated session hands frames on while it holds its own lock.
    mutable threading::Mutex mutex{"VideoDataOutput.mutex", "SimulatedCaptureSession.mutex"};
    std::uint32_t pixelFormat = pixelformat::bgra;
    bool discardsLateFrames = true;
    std::size_t maximumWaitingBytes = std::size_t(256) << 20;
    std::size_t waitingBytes = 0; // of the frames queued in order
    FrameHandler handler;
    std::shared_ptr<SerialQueue> queue;
    FramePtr pending;
    bool deliveryScheduled = false;
    std::uint64_t discarded = 0;
};

VideoDataOutput::VideoDataOutput() : state_(std::make_shared<State>()) {}

VideoDataOutput::~VideoDataOutput() = default;

std::uint32_t VideoDataOutput::pixelFormat() const
{
    std::lock_guard lock(state_->mutex);
    return state_->pixelFormat;
}

void VideoDataOutput::setPixelFormat(std::uint32_t code)
{
    std::lock_guard lock(state_->mutex);
    state_->pixelFormat = code;
}

bool VideoDataOutput::alwaysDiscardsLateFrames() const
{
    std::lock_guard lock(state_->mutex);
    return state_->discardsLateFrames;
}

void VideoDataOutput::setAlwaysDiscardsLateFrames(bool discards)
{
    std::lock_guard lock(state_->mutex);
    state_->discardsLateFrames = discards;
}

std::size_t VideoDataOutput::maximumWaitingBytes() const
{
    std::lock_guard lock(state_->mutex);
    return state_->maximumWaitingBytes;
}

void VideoDataOutput::setMaximumWaitingBytes(std::size_t bytes)
{
    std::lock_guard lock(state_->mutex);
    state_->maximumWaitingBytes = bytes;
}

void VideoDataOutput::setFrameHandler(FrameHandler handler, std::shared_ptr<SerialQueue> queue)
{
    std::lock_guard lock(state_->mutex);
    state_->handler = std::move(handler);
    state_->queue = std::move(queue);
}

std::uint64_t VideoDataOutput::discardedFrameCount() const
{
    std::lock_guard lock(state_->mutex);
    return state_->discarded;
}

void VideoDataOutput::deliver(FramePtr frame)
{
    std::shared_ptr<SerialQueue> queue;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->handler || !state_->queue)
            return;
        queue = state_->queue;
        if (state_->discardsLateFrames) {
            if (state_->pending)
                ++state_->discarded;
            state_->pending = std::move(frame);
            if (state_->deliveryScheduled)
                return;
            state_->deliveryScheduled = true;
        } else {
            // A consumer that stalls for a while catches up on what waits; one that
            // stays behind must not take all memory with it.
            const std::size_t bytes = frame ? frame->byteSize() : 0;
            if (state_->waitingBytes + bytes > state_->maximumWaitingBytes && state_->waitingBytes > 0) {
                ++state_->discarded;
                return;
            }
            state_->waitingBytes += bytes;
        }
    }

    // The handler runs outside the lock so that it may call back into the output.
    if (frame) {
        queue->async([state = state_, frame] {
            FrameHandler handler;
            {
                std::lock_guard lock(state->mutex);
                state->waitingBytes -= frame->byteSize();
                handler = state->handler;
            }
            if (handler)
                handler(frame);
        });
        return;
    }
    queue->async([state = state_] {
        FramePtr next;
        FrameHandler handler;
        {
            std::lock_guard lock(state->mutex);
            next = std::move(state->pending);
            state->pending.reset();
            state->deliveryScheduled = false;
            handler = state->handler;
        }
        if (handler && next)
            handler(next);
    });
}

} // namespace vidmira::platform
