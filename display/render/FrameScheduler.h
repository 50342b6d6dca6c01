#pragma once

#include "platform/dispatch/Mutex.h"

#include <cstdint>
#include <functional>
#include <mutex>

namespace vidmira {

// The frame-driven draw machine: frames only raise a sequence number; at most one drain
// runs at a time and draws again while newer frames came in during its last draw, so a
// burst during a draw costs exactly one more draw, of the newest frame. Any thread.
class FrameScheduler {
public:
    struct Intake {
        bool accepted = false; // the frame is to be held as the newest
        bool postDrain = false; // the caller posts drain() to the render thread
    };

    // Before the frame is stored: may it be taken in at all?
    bool accepting() const;
    // After the frame is stored as the newest.
    Intake frameStored();

    // Render thread: draws until no newer frame arrived during the last draw.
    void drain(const std::function<void()>& draw);

    void pause();
    void resume();
    // For good: nothing is taken in or drawn afterwards.
    void stop();

    bool isStopped() const;
    std::uint64_t sequence() const;
    // A drain is queued or running, so the newest frame is about to be drawn.
    bool drainScheduled() const;

private:
    bool running() const { return acceptingFrames_ && !renderingPaused_; }

    // Taken by the renderer's intake while the view controller holds its frame-sink lock, and
    // while the render thread draws a picture.
    mutable threading::Mutex lock_{"FrameScheduler.lock", "ViewController.frameSinkLock HostLink.lock VideoWindow.pictureLock"};
    bool acceptingFrames_ = true;
    bool drawScheduled_ = false;
    std::uint64_t latestFrameSequence_ = 0;
    bool renderingPaused_ = false;
};

} // namespace vidmira
