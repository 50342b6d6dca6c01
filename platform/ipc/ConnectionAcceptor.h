#pragma once

#include "platform/io/FileDescriptor.h"

#include <atomic>
#include <functional>

namespace vidmira::platform::ipc {

// What a failed accept() means for a listener that must keep serving: try again at once
// (a signal, a connection the peer abandoned while it waited), or pause first, because
// descriptors, buffers or memory ran out and retrying at once would only spin.
enum class AcceptRetry { atOnce, afterPause };
AcceptRetry acceptRetryFor(int error);

// Accepts connections on a listener that it does not own, until stopped. A failure never
// ends accepting: it is reported (except EINTR) and retried, after acceptPauseSeconds of
// the process clock for resource errors.
class ConnectionAcceptor {
public:
    // Returns a new descriptor, or -1 with errno set; accept4 with SOCK_CLOEXEC by default.
    using AcceptCall = std::function<int(int listener)>;
    using FailureReport = std::function<void(int error)>;

    static constexpr double acceptPauseSeconds = 0.1;

    explicit ConnectionAcceptor(int listener, AcceptCall accept = {});

    // Blocks until a connection arrives; invalid once stop() was called.
    FileDescriptor next(const FailureReport& report);

    // Any thread: shuts the listener down so that a waiting next() returns.
    void stop();
    bool stopped() const { return stopped_.load(); }

private:
    int listener_;
    AcceptCall accept_;
    std::atomic<bool> stopped_{false};
};

} // namespace vidmira::platform::ipc
