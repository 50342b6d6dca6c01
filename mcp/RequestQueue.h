#pragma once

#include "platform/dispatch/Condition.h"

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vidmira::mcp {

// A concurrent queue with a bounded number of threads: up to maximumThreads blocks run at
// once, the rest wait their turn in submission order. Threads are started as work needs
// them and kept until the queue is destroyed.
class RequestQueue {
public:
    RequestQueue(std::string label, int maximumThreads);
    // Waits for every submitted block, then stops the threads.
    ~RequestQueue();

    RequestQueue(const RequestQueue&) = delete;
    RequestQueue& operator=(const RequestQueue&) = delete;

    const std::string& label() const { return label_; }

    // Runs body on one of the queue's threads. An exception escaping body is dropped, so
    // that it never ends a thread.
    void async(std::function<void()> body);

    // Returns once every block submitted so far has finished.
    void waitUntilIdle();

private:
    void work();

    std::string label_;
    int maximumThreads_;
    threading::Mutex mutex_{"RequestQueue.mutex"};
    threading::Condition wake_;
    threading::Condition idle_;
    std::deque<std::function<void()>> pending_;
    std::vector<std::thread> threads_;
    int waitingThreads_ = 0;
    int running_ = 0;
    bool stopping_ = false;
};

} // namespace vidmira::mcp
