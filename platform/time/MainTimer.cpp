#include "platform/time/MainTimer.h"

#include "platform/dispatch/MainThread.h"
#include "platform/time/Clock.h"

#include <cstdint>

namespace vidmira::platform {

struct MainTimer::State {
    std::uint64_t generation = 0;
    bool active = false;
    bool repeating = false;
    double interval = 0;
    TimerId pending = 0;
    std::function<void()> tick;
};

namespace {

void arm(const std::shared_ptr<MainTimer::State>& state)
{
    const std::uint64_t generation = state->generation;
    std::weak_ptr<MainTimer::State> weak = state;
    state->pending = processClock().schedule(state->interval, [weak, generation] {
        postToMain([weak, generation] {
            auto current = weak.lock();
            if (!current || !current->active || current->generation != generation)
                return;
            if (current->repeating)
                arm(current);
            else
                current->active = false;
            // Copied so that a tick that restarts or stops the timer stays valid.
            auto tick = current->tick;
            tick();
        });
    });
}

} // namespace

MainTimer::MainTimer()
    : state_(std::make_shared<State>())
{
}

MainTimer::~MainTimer()
{
    stop();
}

void MainTimer::start(double intervalSeconds, bool repeating, std::function<void()> tick)
{
    stop();
    state_->active = true;
    state_->repeating = repeating;
    state_->interval = intervalSeconds;
    state_->tick = std::move(tick);
    arm(state_);
}

void MainTimer::stop()
{
    ++state_->generation;
    if (state_->active)
        processClock().cancel(state_->pending);
    state_->active = false;
    state_->pending = 0;
}

bool MainTimer::isActive() const
{
    return state_->active;
}

} // namespace vidmira::platform
