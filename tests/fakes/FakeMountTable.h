#pragma once

#include "platform/volumes/MountTable.h"

#include <mutex>

namespace vidmira::testing {

// A mount table the test sets; each change is signalled as the kernel would. A hook runs
// after each read, on the reading thread, to change the world behind the reader's back.
class FakeMountTable final : public platform::MountTable {
public:
    std::vector<platform::MountEntry> entries() const override
    {
        std::function<void()> hook;
        std::vector<platform::MountEntry> result;
        {
            std::lock_guard lock(lock_);
            result = entries_;
            hook = afterRead_;
        }
        if (hook)
            hook();
        return result;
    }
    void setChangeHandler(std::function<void()> handler) override { handler_ = std::move(handler); }

    void set(std::vector<platform::MountEntry> entries)
    {
        {
            std::lock_guard lock(lock_);
            entries_ = std::move(entries);
        }
        if (handler_)
            handler_();
    }
    void setAfterRead(std::function<void()> hook)
    {
        std::lock_guard lock(lock_);
        afterRead_ = std::move(hook);
    }

private:
    mutable std::mutex lock_;
    std::vector<platform::MountEntry> entries_;
    std::function<void()> afterRead_;
    std::function<void()> handler_;
};

} // namespace vidmira::testing
