#pragma once

#include "platform/dispatch/MainThread.h"
#include "platform/time/Clock.h"

#include <atomic>
#include <coroutine>
#include <memory>

namespace vidmira::platform {

// A pause of the process clock that its owner can end early, so that a stopped loop
// leaves its pause at once instead of waiting it out:
//   co_await pause.sleep(3.0);   // in the loop
//   pause.interrupt();           // from stop()
// Resumes on the main thread. Main thread only; one sleeper at a time.
class InterruptibleSleep {
    struct Pending {
        std::coroutine_handle<> handle;
        std::atomic<bool> resumed{false};
        TimerId timer = 0;

        void resume(const std::shared_ptr<Pending>& self)
        {
            if (!resumed.exchange(true))
                postToMain([self] { self->handle.resume(); });
        }
    };

public:
    class Awaiter {
    public:
        Awaiter(InterruptibleSleep& owner, double seconds)
            : owner_(owner)
            , seconds_(seconds)
        {
        }
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            auto pending = std::make_shared<Pending>();
            pending->handle = handle;
            owner_.pending_ = pending;
            pending->timer = processClock().schedule(seconds_, [pending] { pending->resume(pending); });
        }
        void await_resume() const noexcept {}

    private:
        InterruptibleSleep& owner_;
        double seconds_;
    };

    Awaiter sleep(double seconds) { return Awaiter(*this, seconds); }

    // Ends the pause under way, if any; its sleeper resumes on a later turn of the loop.
    void interrupt()
    {
        std::shared_ptr<Pending> pending = std::move(pending_);
        if (!pending)
            return;
        processClock().cancel(pending->timer);
        pending->resume(pending);
    }

private:
    std::shared_ptr<Pending> pending_;
};

} // namespace vidmira::platform
