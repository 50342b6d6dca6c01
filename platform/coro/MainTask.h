#pragma once

#include "platform/coro/SuspendedWaits.h"
#include "platform/dispatch/MainThread.h"
#include "platform/time/Clock.h"

#include <QCoro/QCoroTask>

#include <atomic>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vidmira::platform {

// An asynchronous operation of the main thread: it suspends instead of blocking the event
// loop and always resumes on the main thread. It waits only in the awaiters of platform/coro,
// which the end of the program can end (SuspendedWaits.h).
template <typename T = void>
using MainTask = QCoro::Task<T>;

// co_await sleepFor(s): resumes on the main thread after s seconds of the process clock,
// so a test with a virtual clock runs long waits at once. Throws WaitsEnded when the
// program ends its waits first.
class SleepAwaiter {
public:
    explicit SleepAwaiter(double seconds)
        : seconds_(seconds)
    {
    }
    bool await_ready() noexcept
    {
        skipped_ = detail::waitsHaveEnded();
        return skipped_;
    }
    void await_suspend(std::coroutine_handle<> handle)
    {
        wait_ = std::make_shared<detail::SuspendedWait>();
        wait_->handle = handle;
        detail::enlist(wait_);
        wait_->timer = processClock().schedule(seconds_, [wait = wait_] {
            if (wait->claim())
                postToMain([wait] { detail::resume(wait); });
        });
    }
    void await_resume() const
    {
        if (skipped_ || wait_->ended)
            throw WaitsEnded();
    }

private:
    double seconds_;
    bool skipped_ = false;
    std::shared_ptr<detail::SuspendedWait> wait_;
};

inline SleepAwaiter sleepFor(double seconds)
{
    return SleepAwaiter(seconds);
}

namespace detail {

template <typename T>
struct CompletionState : SuspendedWait {
    std::optional<T> value;
};

template <>
struct CompletionState<void> : SuspendedWait {};

} // namespace detail

// Bridges a callback-style call into a coroutine:
//   int v = co_await awaitCompletion<int>([](auto done) { startWork(std::move(done)); });
// The completion may run on any thread; the coroutine resumes on the main thread. Only the
// first call of the completion counts, later calls are ignored. Throws WaitsEnded when the
// program ends its waits first; a completion that comes after is ignored.
template <typename T>
struct CompletionCallback {
    using type = std::function<void(T)>;
};

template <>
struct CompletionCallback<void> {
    using type = std::function<void()>;
};

template <typename T>
class CompletionAwaiter {
public:
    using Completion = typename CompletionCallback<T>::type;
    using Starter = std::function<void(Completion)>;

    explicit CompletionAwaiter(Starter start)
        : start_(std::move(start))
        , state_(std::make_shared<detail::CompletionState<T>>())
    {
    }

    bool await_ready() noexcept
    {
        skipped_ = detail::waitsHaveEnded();
        return skipped_;
    }

    void await_suspend(std::coroutine_handle<> handle)
    {
        state_->handle = handle;
        detail::enlist(state_);
        auto state = state_;
        if constexpr (std::is_void_v<T>) {
            start_([state] {
                if (state->claim())
                    postToMain([state] { detail::resume(state); });
            });
        } else {
            start_([state](T value) {
                if (!state->claim())
                    return;
                // Handed to the main thread with the resume, so no lock guards the value.
                postToMain([state, value = std::move(value)]() mutable {
                    state->value.emplace(std::move(value));
                    detail::resume(state);
                });
            });
        }
    }

    T await_resume()
    {
        if (skipped_ || state_->ended)
            throw WaitsEnded();
        if constexpr (!std::is_void_v<T>)
            return std::move(*state_->value);
    }

private:
    Starter start_;
    std::shared_ptr<detail::CompletionState<T>> state_;
    bool skipped_ = false;
};

template <typename T = void>
CompletionAwaiter<T> awaitCompletion(typename CompletionAwaiter<T>::Starter start)
{
    return CompletionAwaiter<T>(std::move(start));
}

} // namespace vidmira::platform
