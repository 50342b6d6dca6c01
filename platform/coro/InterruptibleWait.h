#pragma once

#include "platform/coro/SuspendedWaits.h"
#include "platform/dispatch/MainThread.h"
#include "platform/time/Clock.h"

#include <atomic>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vidmira::platform {

// Waits of a loop that its owner can end early, so that a stopped loop leaves a pause or
// a callback it waits for at once instead of hanging on it:
//   co_await wait.sleep(3.0);                                          // in the loop
//   std::optional<Text> text = co_await wait.completion<Text>(start);  // absent if ended
//   wait.interrupt();                                                  // from stop()
// Resumes on the main thread. Main thread only; one waiter at a time. A completion that
// comes after an interrupt is ignored. Like every wait of platform/coro, it throws
// WaitsEnded when the program ends its waits (an interrupt is the owner's own, orderly end).
class InterruptibleWait {
    // Whoever claims it first (the timer, the completion, an interrupt, the end of the waits)
    // hands the result over and resumes it on the main thread.
    using Pending = detail::SuspendedWait;

    template <typename T>
    struct PendingValue : Pending {
        std::optional<T> value;
    };

public:
    class SleepAwaiter {
    public:
        SleepAwaiter(InterruptibleWait& owner, double seconds)
            : owner_(owner)
            , seconds_(seconds)
        {
        }
        bool await_ready() noexcept
        {
            skipped_ = detail::waitsHaveEnded();
            return skipped_;
        }
        void await_suspend(std::coroutine_handle<> handle)
        {
            pending_ = std::make_shared<Pending>();
            pending_->handle = handle;
            owner_.pending_ = pending_;
            detail::enlist(pending_);
            pending_->timer = processClock().schedule(seconds_, [pending = pending_] {
                if (pending->claim())
                    postToMain([pending] { detail::resume(pending); });
            });
        }
        void await_resume() const
        {
            if (skipped_ || pending_->ended)
                throw WaitsEnded();
        }

    private:
        InterruptibleWait& owner_;
        double seconds_;
        bool skipped_ = false;
        std::shared_ptr<Pending> pending_;
    };

    template <typename T>
    class CompletionAwaiter {
    public:
        using Starter = std::function<void(std::function<void(T)>)>;

        CompletionAwaiter(InterruptibleWait& owner, Starter start)
            : owner_(owner)
            , start_(std::move(start))
            , pending_(std::make_shared<PendingValue<T>>())
        {
        }
        bool await_ready() noexcept
        {
            skipped_ = detail::waitsHaveEnded();
            return skipped_;
        }
        void await_suspend(std::coroutine_handle<> handle)
        {
            pending_->handle = handle;
            owner_.pending_ = pending_;
            detail::enlist(pending_);
            auto pending = pending_;
            start_([pending](T value) {
                if (pending->claim())
                    postToMain([pending, value = std::move(value)]() mutable {
                        pending->value.emplace(std::move(value));
                        detail::resume(pending);
                    });
            });
        }
        std::optional<T> await_resume()
        {
            if (skipped_ || pending_->ended)
                throw WaitsEnded();
            return std::move(pending_->value);
        }

    private:
        InterruptibleWait& owner_;
        Starter start_;
        std::shared_ptr<PendingValue<T>> pending_;
        bool skipped_ = false;
    };

    SleepAwaiter sleep(double seconds) { return SleepAwaiter(*this, seconds); }

    // The completion may run on any thread; absent when the wait was interrupted.
    template <typename T>
    CompletionAwaiter<T> completion(typename CompletionAwaiter<T>::Starter start)
    {
        return CompletionAwaiter<T>(*this, std::move(start));
    }

    // Ends the wait under way, if any; its waiter resumes on a later turn of the loop.
    void interrupt()
    {
        std::shared_ptr<Pending> pending = std::move(pending_);
        if (!pending || !pending->claim())
            return;
        processClock().cancel(pending->timer);
        postToMain([pending] { detail::resume(pending); });
    }

private:
    std::shared_ptr<Pending> pending_;
};

} // namespace vidmira::platform
