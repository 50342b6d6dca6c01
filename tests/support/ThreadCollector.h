#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace vidmira::testing {

// Gathers what another thread hands over (frames, errors, endings). Waiting here is for
// that thread's work, bounded so that a broken producer fails the test instead of
// hanging it.
template <typename T>
class ThreadCollector {
public:
    void add(T item)
    {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(item));
        changed_.notify_all();
    }
    // True once at least count items have come, false after ten seconds without.
    bool waitFor(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return items_.size() >= count; });
    }
    std::vector<T> all()
    {
        std::lock_guard lock(mutex_);
        return items_;
    }
    std::size_t size()
    {
        std::lock_guard lock(mutex_);
        return items_.size();
    }
    // The newest item, or a default one when none came.
    T last()
    {
        std::lock_guard lock(mutex_);
        return items_.empty() ? T{} : items_.back();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<T> items_;
};

} // namespace vidmira::testing
