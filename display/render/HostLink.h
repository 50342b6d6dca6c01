#pragma once

#include "display/render/RenderInterfaces.h"
#include "platform/dispatch/Mutex.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace vidmira {

// The render thread's way to its host. Every call into the host is made while a hold on
// the link is kept; cutting the link waits (bounded) for the hold in progress, and after
// it no hold reaches the host. So the host may go once the link is cut, even while a draw
// is still stuck elsewhere.
class HostLink {
public:
    class Hold {
    public:
        Hold() = default;
        explicit operator bool() const { return host_ != nullptr; }
        RenderHost* operator->() const { return host_; }
        RenderHost& operator*() const { return *host_; }

    private:
        friend class HostLink;
        std::unique_lock<threading::TimedMutex> lock_;
        RenderHost* host_ = nullptr;
    };

    explicit HostLink(RenderHost& host)
        : host_(&host)
    {
    }

    // The host, held until the hold goes; an empty hold once the link is cut. Not to be
    // taken twice on one thread.
    Hold hold()
    {
        Hold held;
        held.lock_ = std::unique_lock(lock_);
        held.host_ = attached_.load() ? host_ : nullptr;
        if (held.host_ == nullptr)
            held.lock_.unlock();
        return held;
    }

    bool attached() const { return attached_.load(); }

    // Any thread but one holding the link, once. True when the link is cut; false when a
    // hold was still kept at the deadline (the host is then still in use and must stay).
    bool cut(std::chrono::steady_clock::time_point deadline)
    {
        attached_.store(false);
        std::unique_lock guard(lock_, deadline);
        if (!guard.owns_lock())
            return false;
        host_ = nullptr;
        return true;
    }

private:
    threading::TimedMutex lock_{"HostLink.lock"};
    RenderHost* host_;
    std::atomic<bool> attached_{true};
};

} // namespace vidmira
