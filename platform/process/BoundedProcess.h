#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vidmira::platform {

// What a helper process may take before it is ended.
struct ProcessLimits {
    // Wall-clock seconds from the start to its exit.
    double seconds = 10.0;
    // Resident memory, checked every few milliseconds.
    std::int64_t residentBytes = std::int64_t(1) << 30;
    // Bytes of its standard output that are kept; what follows is read and dropped.
    std::size_t outputBytes = 64 * 1024;
};

struct ProcessRun {
    enum class End {
        exited, // on its own; code is its exit status
        signalled, // by a signal it did not catch; code is the signal's number
        timedOut, // killed at the time limit
        memoryExceeded, // killed at the memory limit
        stopped, // killed because the caller asked it to stop
        notStarted, // failure says why
    };
    End end = End::notStarted;
    int code = 0;
    std::string output;
    std::string failure;
};

struct ProcessRequest {
    std::string program;
    std::vector<std::string> arguments;
    // Set in the child's environment, over what it inherits.
    std::vector<std::pair<std::string, std::string>> environment;
    // Its standard input, whole; standard error goes to /dev/null.
    std::string input;
};

// Runs the program and waits for it, never longer than the limits allow: past one of them,
// or once stop is set, it is killed (SIGKILL) and reaped. Blocks the calling thread, so it
// belongs on a queue of its own, never on the main thread.
ProcessRun runBoundedProcess(const ProcessRequest& request, const ProcessLimits& limits,
                             const std::atomic<bool>& stop);

} // namespace vidmira::platform
