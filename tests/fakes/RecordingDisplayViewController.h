#pragma once

#include "capture/DisplayViewController.h"

#include <mutex>
#include <vector>

namespace vidmira::testing {

// A display that keeps what the capture controller hands it, from any thread.
class RecordingDisplayViewController final : public DisplayViewController {
public:
    struct Frame {
        platform::FramePtr frame;
        VideoColorMetadata colorMetadata;
    };

    void displayVideoFrame(const platform::FramePtr& frame, const VideoColorMetadata& colorMetadata) override
    {
        std::lock_guard lock(mutex_);
        frames_.push_back({frame, colorMetadata});
    }
    void showTransientMessage(const QString&, double) override {}
    void prepareForTermination() override {}

    std::vector<Frame> frames() const
    {
        std::lock_guard lock(mutex_);
        return frames_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Frame> frames_;
};

} // namespace vidmira::testing
