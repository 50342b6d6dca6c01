#pragma once

#include "platform/video/v4l2/VideoNodeRecord.h"

#include <algorithm>

namespace vidmira::testing {

// udev in tests: a list of node records, and plug events sent to the monitor at once.
class FakeVideoNodeDirectory final : public platform::v4l2::VideoNodeDirectory {
public:
    std::vector<platform::v4l2::VideoNodeRecord> nodes() override { return records_; }
    void monitor(EventHandler handler) override { handler_ = std::move(handler); }

    void add(const platform::v4l2::VideoNodeRecord& record, bool announce = true)
    {
        records_.push_back(record);
        if (announce && handler_)
            handler_(platform::v4l2::VideoNodeAction::added, record);
    }
    void remove(const std::string& devNode)
    {
        auto found = std::find_if(records_.begin(), records_.end(), [&](const auto& r) { return r.devNode == devNode; });
        if (found == records_.end())
            return;
        const auto record = *found;
        records_.erase(found);
        if (handler_)
            handler_(platform::v4l2::VideoNodeAction::removed, record);
    }
    bool isMonitored() const { return static_cast<bool>(handler_); }

private:
    std::vector<platform::v4l2::VideoNodeRecord> records_;
    EventHandler handler_;
};

} // namespace vidmira::testing
