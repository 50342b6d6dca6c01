#include "platform/time/SystemClock.h"

#include "platform/log/PlatformLog.h"

#include <cmath>
#include <ctime>
#include <exception>
#include <pthread.h>

namespace vidmira::platform {

SystemClock::~SystemClock()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

double SystemClock::uptime() const
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::chrono::system_clock::time_point SystemClock::wallNow() const
{
    return std::chrono::system_clock::now();
}

TimerId SystemClock::schedule(double delaySeconds, std::function<void()> fire)
{
    if (!std::isfinite(delaySeconds) || delaySeconds < 0)
        delaySeconds = 0;
    const double deadline = uptime() + delaySeconds;
    std::lock_guard lock(mutex_);
    const TimerId id = nextId_++;
    timers_.emplace(std::make_pair(deadline, id), std::move(fire));
    deadlines_.emplace(id, deadline);
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
    wake_.notify_all();
    return id;
}

void SystemClock::cancel(TimerId id)
{
    std::lock_guard lock(mutex_);
    auto it = deadlines_.find(id);
    if (it == deadlines_.end())
        return;
    timers_.erase({it->second, id});
    deadlines_.erase(it);
}

void SystemClock::run()
{
    pthread_setname_np(pthread_self(), "vidmira-timers");
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (timers_.empty()) {
            wake_.wait(lock);
            continue;
        }
        auto first = timers_.begin();
        const double wait = first->first.first - uptime();
        if (wait > 0) {
            wake_.wait_for(lock, std::chrono::duration<double>(wait));
            continue;
        }
        auto fire = std::move(first->second);
        deadlines_.erase(first->first.second);
        timers_.erase(first);
        lock.unlock();
        try {
            fire();
        } catch (const std::exception& error) {
            logLine(std::string("Timer callback failed: ") + error.what());
        } catch (...) {
            logLine("Timer callback failed with an unknown exception.");
        }
        lock.lock();
    }
}

} // namespace vidmira::platform
