#include "platform/video/VideoDataOutput.h"

#include "platform/dispatch/SerialQueue.h"

#include <mutex>

namespace vidmira::platform {

struct VideoDataOutput::State {
    mutable std::mutex mutex;
    std::uint32_t pixelFormat = pixelformat::bgra;
    bool discardsLateFrames = true;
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
        }
    }

    // The handler runs outside the lock so that it may call back into the output.
    if (frame) {
        queue->async([state = state_, frame] {
            FrameHandler handler;
            {
                std::lock_guard lock(state->mutex);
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
