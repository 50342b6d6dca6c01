#pragma once

#include "platform/dispatch/ThreadingChecks.h"

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <type_traits>

namespace vidmira::platform {

// A named serial queue: one thread that runs submitted work in order. The label is the
// queue's name in logs; the OS thread carries a short form of it (15 bytes at most).
class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    // Runs what is already queued, then stops the thread. Work arriving later is dropped.
    ~SerialQueue();

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const;

    // True when called from work running on this queue.
    bool isCurrent() const;

    // Runs body later on the queue. An exception escaping body is caught and logged.
    void async(std::function<void()> body);

    // Runs body on the queue after delaySeconds of the process clock.
    void asyncAfter(double delaySeconds, std::function<void()> body);

    // Runs body on the queue and waits for it; in place when already on the queue.
    // Returns body's value; an exception thrown by body reaches the caller.
    template <typename Body>
    auto sync(Body&& body) -> std::invoke_result_t<Body&>
    {
        using Result = std::invoke_result_t<Body&>;
        if (isCurrent())
            return body();
        threading::expectNoLockHeldAcrossWait(label().c_str());
        std::packaged_task<Result()> task(std::forward<Body>(body));
        auto future = task.get_future();
        auto shared = std::make_shared<std::packaged_task<Result()>>(std::move(task));
        enqueueForSync([shared] { (*shared)(); });
        return future.get();
    }

private:
    struct State;
    void enqueueForSync(std::function<void()> body);
    std::shared_ptr<State> state_;
};

} // namespace vidmira::platform
