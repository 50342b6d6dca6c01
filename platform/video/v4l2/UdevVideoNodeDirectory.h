#pragma once

#include "platform/video/v4l2/VideoNodeRecord.h"

#include <memory>

namespace vidmira::platform::v4l2 {

// video4linux nodes from libudev; the monitor is a socket notifier on the main loop.
// Create and use it on the main thread.
class UdevVideoNodeDirectory final : public VideoNodeDirectory {
public:
    UdevVideoNodeDirectory();
    ~UdevVideoNodeDirectory() override;

    std::vector<VideoNodeRecord> nodes() override;
    void monitor(EventHandler handler) override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace vidmira::platform::v4l2
