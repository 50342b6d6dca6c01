#include "display/render/FrameScheduler.h"

namespace vidmira {

bool FrameScheduler::accepting() const
{
    std::lock_guard guard(lock_);
    return running();
}

FrameScheduler::Intake FrameScheduler::frameStored()
{
    std::lock_guard guard(lock_);
    if (!running())
        return {};
    ++latestFrameSequence_; // wraps by unsigned arithmetic
    if (drawScheduled_)
        return {true, false};
    drawScheduled_ = true;
    return {true, true};
}

void FrameScheduler::drain(const std::function<void()>& draw)
{
    std::unique_lock guard(lock_);
    while (running()) {
        const auto seen = latestFrameSequence_;
        guard.unlock();
        draw();
        guard.lock();
        // The last test and the clearing below share one hold of the lock, so a frame
        // arriving at any moment is drawn by this loop or schedules a new drain.
        if (!running() || latestFrameSequence_ == seen)
            break;
    }
    drawScheduled_ = false;
}

void FrameScheduler::pause()
{
    std::lock_guard guard(lock_);
    renderingPaused_ = true;
}

void FrameScheduler::resume()
{
    std::lock_guard guard(lock_);
    if (acceptingFrames_)
        renderingPaused_ = false;
}

void FrameScheduler::stop()
{
    std::lock_guard guard(lock_);
    acceptingFrames_ = false;
    renderingPaused_ = true;
}

bool FrameScheduler::isStopped() const
{
    std::lock_guard guard(lock_);
    return !acceptingFrames_;
}

std::uint64_t FrameScheduler::sequence() const
{
    std::lock_guard guard(lock_);
    return latestFrameSequence_;
}

bool FrameScheduler::drainScheduled() const
{
    std::lock_guard guard(lock_);
    return drawScheduled_;
}

} // namespace vidmira
