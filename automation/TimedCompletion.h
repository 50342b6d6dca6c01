#pragma once

#include "platform/coro/MainTask.h"
#include "platform/time/Clock.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vidmira {

// Bridges a callback-style call whose answer may never come, so that no client waits on a
// subsystem that hangs: the awaiting coroutine resumes with the answer, or with none once
// seconds of the process clock have passed, whichever is first. A late answer is dropped.
//   auto answer = awaitCompletionWithin<QString>(30.0, [](auto done) { startWork(done); });
//   std::optional<QString> text = co_await answer;
template <typename T>
platform::CompletionAwaiter<std::optional<T>> awaitCompletionWithin(double seconds,
                                                                    std::function<void(std::function<void(T)>)> start)
{
    return platform::awaitCompletion<std::optional<T>>(
        [seconds, start = std::move(start)](std::function<void(std::optional<T>)> done) {
            // Scheduled before the work starts, since the answer may come at once.
            auto timer = std::make_shared<std::atomic<platform::TimerId>>(0);
            timer->store(platform::processClock().schedule(seconds, [done] { done(std::nullopt); }));
            start([done, timer](T value) {
                platform::processClock().cancel(timer->load());
                done(std::optional<T>(std::move(value)));
            });
        });
}

} // namespace vidmira
