#include "platform/dispatch/SerialQueue.h"

#include "platform/dispatch/Condition.h"
#include "platform/log/PlatformLog.h"
#include "platform/time/Clock.h"

#include <deque>
#include <mutex>
#include <pthread.h>
#include <stdexcept>
#include <thread>

namespace vidmira::platform {

struct SerialQueue::State {
    std::string label;
    // Work is queued from under any lock; nothing is taken under this one.
    threading::Mutex mutex{"SerialQueue.work", threading::underAnyLock};
    threading::Condition wake;
    std::deque<std::function<void()>> work;
    bool stopping = false;
    std::thread thread;
};

namespace {

thread_local const void* currentQueue = nullptr;

std::string shortThreadName(const std::string& label)
{
    // "Vidmira.CaptureSession" -> "CaptureSession": the last dotted part tells queues apart.
    const auto dot = label.find_last_of('.');
    std::string name = dot == std::string::npos || dot + 1 == label.size() ? label : label.substr(dot + 1);
    if (name.size() > 15)
        name.resize(15);
    return name;
}

void runLogged(const std::string& label, const std::function<void()>& body)
{
    try {
        body();
    } catch (const std::exception& error) {
        logLine("Work on queue " + label + " failed: " + error.what());
    } catch (...) {
        logLine("Work on queue " + label + " failed with an unknown exception.");
    }
}

} // namespace

SerialQueue::SerialQueue(std::string label)
    : state_(std::make_shared<State>())
{
    state_->label = std::move(label);
    // The thread holds the state too, so a queue destroyed from its own work stays valid
    // until that work returns.
    state_->thread = std::thread([state = state_] {
        pthread_setname_np(pthread_self(), shortThreadName(state->label).c_str());
        currentQueue = state.get();
        std::unique_lock lock(state->mutex);
        for (;;) {
            state->wake.wait(lock, [&state] { return state->stopping || !state->work.empty(); });
            if (state->work.empty())
                break;
            auto body = std::move(state->work.front());
            state->work.pop_front();
            lock.unlock();
            runLogged(state->label, body);
            // The work goes before the lock is taken again: what it owns may be this very
            // queue, whose destruction takes the lock.
            body = nullptr;
            lock.lock();
        }
        currentQueue = nullptr;
    });
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_all();
    if (state_->thread.get_id() == std::this_thread::get_id()) {
        // Destroyed from its own work: the thread cannot join itself.
        state_->thread.detach();
    } else if (state_->thread.joinable()) {
        state_->thread.join();
    }
}

const std::string& SerialQueue::label() const
{
    return state_->label;
}

bool SerialQueue::isCurrent() const
{
    return currentQueue == state_.get();
}

void SerialQueue::async(std::function<void()> body)
{
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping) {
            logLine("Work for stopped queue " + state_->label + " dropped.");
            return;
        }
        state_->work.push_back(std::move(body));
    }
    state_->wake.notify_one();
}

void SerialQueue::enqueueForSync(std::function<void()> body)
{
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping)
            throw std::runtime_error("Queue " + state_->label + " has stopped.");
        state_->work.push_back(std::move(body));
    }
    state_->wake.notify_one();
}

void SerialQueue::asyncAfter(double delaySeconds, std::function<void()> body)
{
    std::weak_ptr<State> weak = state_;
    processClock().schedule(delaySeconds, [weak, body = std::move(body)]() mutable {
        auto state = weak.lock();
        if (!state)
            return;
        {
            std::lock_guard lock(state->mutex);
            if (state->stopping)
                return;
            state->work.push_back(std::move(body));
        }
        state->wake.notify_one();
    });
}

} // namespace vidmira::platform
