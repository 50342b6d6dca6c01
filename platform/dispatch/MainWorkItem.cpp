#include "platform/dispatch/MainWorkItem.h"

#include "platform/dispatch/MainThread.h"
#include "platform/time/Clock.h"

#include <atomic>

namespace vidmira::platform {

struct MainWorkItem::State {
    std::atomic<bool> cancelled{false};
    TimerId timer = 0;
    std::function<void()> work; // touched on the main thread only
};

std::shared_ptr<MainWorkItem> MainWorkItem::schedule(double delaySeconds, std::function<void()> work)
{
    auto state = std::make_shared<State>();
    state->work = std::move(work);
    // The clock holds the state until the work ran or was cancelled, so an item nobody
    // keeps still runs.
    state->timer = processClock().schedule(delaySeconds, [state] {
        postToMain([state] {
            if (state->cancelled.exchange(true))
                return;
            auto pending = std::move(state->work);
            state->work = nullptr;
            if (pending)
                pending();
        });
    });
    return std::make_shared<MainWorkItem>(std::move(state));
}

void MainWorkItem::cancel()
{
    if (!state_->cancelled.exchange(true))
        processClock().cancel(state_->timer);
    state_->work = nullptr;
}

bool MainWorkItem::isCancelled() const
{
    return state_->cancelled;
}

} // namespace vidmira::platform
