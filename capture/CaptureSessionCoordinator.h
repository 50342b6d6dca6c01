#pragma once

#include "platform/dispatch/ThreadingChecks.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/video/CaptureSession.h"

#include <functional>
#include <memory>
#include <string>
#include <type_traits>

namespace vidmira {

// Owner of the one capture session and of the serial queue on which all work on it
// runs. The synchronous forms run in place when already on that queue, so that session
// work may call session work; bodies on the queue never wait for the main thread.
class CaptureSessionCoordinator {
public:
    CaptureSessionCoordinator(std::string label, std::unique_ptr<platform::CaptureSession> session);

    CaptureSessionCoordinator(const CaptureSessionCoordinator&) = delete;
    CaptureSessionCoordinator& operator=(const CaptureSessionCoordinator&) = delete;

    using Body = std::function<void(platform::CaptureSession&)>;

    // Queues body behind the work already queued, also when called from the queue.
    void perform(Body body);

    // body on the queue without configuration brackets; its value or exception returns.
    template <typename F>
    auto read(F&& body) -> std::invoke_result_t<F&, platform::CaptureSession&>
    {
        threading::expectNoLockHeld("capture session");
        if (threading::checksEnabled && threading::onSessionQueue() && !queue_.isCurrent())
            threading::reportViolation("capture-session work waits for another queue");
        return queue_.sync([this, &body]() -> decltype(auto) {
            threading::SessionQueueScope scope;
            return body(*session_);
        });
    }

    // body between begin and commit of configuration; the commit happens also when body
    // throws, and the exception then reaches the caller unchanged.
    template <typename F>
    auto configure(F&& body) -> std::invoke_result_t<F&, platform::CaptureSession&>
    {
        return read([&body](platform::CaptureSession& session) -> decltype(auto) {
            session.beginConfiguration();
            struct Commit {
                platform::CaptureSession& session;
                ~Commit() { session.commitConfiguration(); }
            } commit{session};
            return body(session);
        });
    }

    // completion(true when this call started / stopped the session), on the main thread.
    void startIfNeeded(std::function<void(bool)> completion = {});
    void stopIfNeeded(std::function<void(bool)> completion = {});
    // Returns when the session has stopped.
    void stopSynchronously();

    bool isOnQueue() const { return queue_.isCurrent(); }
    const std::string& label() const { return queue_.label(); }

private:
    std::unique_ptr<platform::CaptureSession> session_;
    platform::SerialQueue queue_;
};

} // namespace vidmira
