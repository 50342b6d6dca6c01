#include "mcp/RequestQueue.h"

#include <pthread.h>

namespace vidmira::mcp {

RequestQueue::RequestQueue(std::string label, int maximumThreads)
    : label_(std::move(label)), maximumThreads_(maximumThreads > 0 ? maximumThreads : 1)
{
}

RequestQueue::~RequestQueue()
{
    waitUntilIdle();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void RequestQueue::async(std::function<void()> body)
{
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(body));
    if (waitingThreads_ < static_cast<int>(pending_.size()) && static_cast<int>(threads_.size()) < maximumThreads_)
        threads_.emplace_back([this] { work(); });
    else
        wake_.notify_one();
}

void RequestQueue::waitUntilIdle()
{
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return pending_.empty() && running_ == 0; });
}

void RequestQueue::work()
{
    // Thread names hold 15 bytes.
    pthread_setname_np(pthread_self(), label_.substr(0, 15).c_str());
    std::unique_lock lock(mutex_);
    for (;;) {
        ++waitingThreads_;
        wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        --waitingThreads_;
        if (pending_.empty())
            return;
        std::function<void()> body = std::move(pending_.front());
        pending_.pop_front();
        ++running_;
        lock.unlock();
        try {
            body();
        } catch (...) {
        }
        lock.lock();
        --running_;
        if (pending_.empty() && running_ == 0)
            idle_.notify_all();
    }
}

} // namespace vidmira::mcp
