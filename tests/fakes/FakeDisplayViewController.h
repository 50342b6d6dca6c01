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
    void displayVideoFrame(const platform::FramePtr&, const VideoColorMetadata&) override { ++framesShown; }
    void showTransientMessage(const QString& text, double duration) override
    {
        std::lock_guard lock(mutex);
        messages.emplace_back(text, duration);
        messagesOnMainThread = messagesOnMainThread && platform::isMainThread();
    }
    void prepareForTermination() override { ++terminations; }

    std::mutex mutex;
    std::vector<std::pair<QString, double>> messages;
    bool messagesOnMainThread = true;
    std::atomic<int> framesShown{0};
    int terminations = 0;
};

} // namespace vidmira::testing
