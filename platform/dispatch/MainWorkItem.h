#pragma once

#include <functional>
#include <memory>

namespace vidmira::platform {

// Work that runs once on the main thread after a delay of the process clock, unless it
// is cancelled first. Cancelling from the main thread guarantees that it does not run.
class MainWorkItem {
public:
    static std::shared_ptr<MainWorkItem> schedule(double delaySeconds, std::function<void()> work);

    void cancel();
    bool isCancelled() const;

    struct State;
    explicit MainWorkItem(std::shared_ptr<State> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<State> state_;
};

} // namespace vidmira::platform
