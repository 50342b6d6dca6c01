#include "platform/time/VirtualClock.h"

#include "platform/log/PlatformLog.h"

#include <QCoreApplication>
#include <QThread>

#include <cmath>
#include <exception>

namespace vidmira::platform {

VirtualClock::VirtualClock(double startUptime)
    : now_(startUptime)
    // A fixed, recognisable wall start keeps time stamps in tests repeatable.
    , wallStart_(std::chrono::system_clock::time_point(std::chrono::seconds(1'767'225'600)))
{
}

double VirtualClock::uptime() const
{
    std::lock_guard lock(mutex_);
    return now_;
}

std::chrono::system_clock::time_point VirtualClock::wallNow() const
{
    std::lock_guard lock(mutex_);
    const double elapsed = now_ + wallOffset_;
    return wallStart_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                            std::chrono::duration<double>(elapsed));
}

TimerId VirtualClock::schedule(double delaySeconds, std::function<void()> fire)
{
    if (!std::isfinite(delaySeconds) || delaySeconds < 0)
        delaySeconds = 0;
    std::lock_guard lock(mutex_);
    const TimerId id = nextId_++;
    const double deadline = now_ + delaySeconds;
    timers_.emplace(std::make_pair(deadline, id), std::move(fire));
    deadlines_.emplace(id, deadline);
    return id;
}

void VirtualClock::cancel(TimerId id)
{
    std::lock_guard lock(mutex_);
    auto it = deadlines_.find(id);
    if (it == deadlines_.end())
        return;
    timers_.erase({it->second, id});
    deadlines_.erase(it);
}

void VirtualClock::drainMainThread()
{
    auto* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        // Posted work may post more; a few rounds settle every chain of hand-offs.
        for (int round = 0; round < 8; ++round)
            QCoreApplication::sendPostedEvents();
    }
}

void VirtualClock::advance(double seconds)
{
    double target;
    {
        std::lock_guard lock(mutex_);
        target = now_ + (std::isfinite(seconds) && seconds > 0 ? seconds : 0);
    }
    drainMainThread();
    for (;;) {
        std::function<void()> fire;
        {
            std::lock_guard lock(mutex_);
            if (timers_.empty() || timers_.begin()->first.first > target)
                break;
            auto first = timers_.begin();
            now_ = std::max(now_, first->first.first);
            fire = std::move(first->second);
            deadlines_.erase(first->first.second);
            timers_.erase(first);
        }
        try {
            fire();
        } catch (const std::exception& error) {
            logLine(std::string("Timer callback failed: ") + error.what());
        } catch (...) {
            logLine("Timer callback failed with an unknown exception.");
        }
        drainMainThread();
    }
    {
        std::lock_guard lock(mutex_);
        now_ = target;
    }
    drainMainThread();
}

void VirtualClock::shiftWallClock(double seconds)
{
    std::lock_guard lock(mutex_);
    wallOffset_ += seconds;
}

std::size_t VirtualClock::pendingTimers() const
{
    std::lock_guard lock(mutex_);
    return timers_.size();
}

} // namespace vidmira::platform
