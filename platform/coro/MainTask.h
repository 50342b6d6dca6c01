#pragma once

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
// loop and always resumes on the main thread.
template <typename T = void>
using MainTask = QCoro::Task<T>;

// co_await sleepFor(s): resumes on the main thread after s seconds of the process clock,
// so a test with a virtual clock runs long waits at once.
class SleepAwaiter {
public:
    explicit SleepAwaiter(double seconds)
        : seconds_(seconds)
    {
    }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        processClock().schedule(seconds_, [handle] { postToMain([handle] { handle.resume(); }); });
    }
    void await_resume() const noexcept {}

private:
    double seconds_;
};

inline SleepAwaiter sleepFor(double seconds)
{
    return SleepAwaiter(seconds);
}

namespace detail {

template <typename T>
struct CompletionState {
    std::atomic<bool> completed{false};
    std::optional<T> value;
    std::coroutine_handle<> handle;
};

template <>
struct CompletionState<void> {
    std::atomic<bool> completed{false};
    std::coroutine_handle<> handle;
};

} // namespace detail

// Bridges a callback-style call into a coroutine:
//   int v = co_await awaitCompletion<int>([](auto done) { startWork(std::move(done)); });
// The completion may run on any thread; the coroutine resumes on the main thread. Only the
// first call of the completion counts, later calls are ignored.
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

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        state_->handle = handle;
        auto state = state_;
        if constexpr (std::is_void_v<T>) {
            start_([state] {
                if (state->completed.exchange(true))
                    return;
                postToMain([state] { state->handle.resume(); });
            });
        } else {
            start_([state](T value) {
                if (state->completed.exchange(true))
                    return;
                // Handed to the main thread with the resume, so no lock guards the value.
                postToMain([state, value = std::move(value)]() mutable {
                    state->value.emplace(std::move(value));
                    state->handle.resume();
                });
            });
        }
    }

    T await_resume()
    {
        if constexpr (!std::is_void_v<T>)
            return std::move(*state_->value);
    }

private:
    Starter start_;
    std::shared_ptr<detail::CompletionState<T>> state_;
};

template <typename T = void>
CompletionAwaiter<T> awaitCompletion(typename CompletionAwaiter<T>::Starter start)
{
    return CompletionAwaiter<T>(std::move(start));
}

} // namespace vidmira::platform
