#pragma once

#include "capture/DisplayViewController.h"
#include "platform/dispatch/MainThread.h"

#include <QString>

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace vidmira::testing {

// A display that records what the capture controller hands it.
class FakeDisplayViewController : public DisplayViewController {
public:
    struct Frame {
        platform::FramePtr frame;
        VideoColorMetadata colorMetadata;
    };

    // Called on the video-output queue.
    void displayVideoFrame(const platform::FramePtr& frame, const VideoColorMetadata& colorMetadata) override
    {
        std::lock_guard lock(mutex);
        shown.push_back({frame, colorMetadata});
        ++framesShown;
    }
    void showTransientMessage(const QString& text, double duration) override
    {
        std::lock_guard lock(mutex);
        messages.emplace_back(text, duration);
        messagesOnMainThread = messagesOnMainThread && platform::isMainThread();
    }
    void prepareForTermination() override { ++terminations; }
    void startCropSelection() override { ++cropSelectionStarts; }
    void clearCropSelection() override { ++cropSelectionClears; }

    std::vector<Frame> frames()
    {
        std::lock_guard lock(mutex);
        return shown;
    }

    std::mutex mutex;
    std::vector<Frame> shown;
    std::vector<std::pair<QString, double>> messages;
    bool messagesOnMainThread = true;
    std::atomic<int> framesShown{0};
    int terminations = 0;
    int cropSelectionStarts = 0;
    int cropSelectionClears = 0;
};

} // namespace vidmira::testing
